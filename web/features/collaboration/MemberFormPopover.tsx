import {
  Alert,
  Box,
  Button,
  Chip,
  CircularProgress,
  FormControl,
  InputLabel,
  MenuItem,
  Popover,
  Select,
  TextField,
  Typography,
} from '@mui/material';
import type { FormEvent } from 'react';
import { raisedSurface } from './memberColours';
import type { OrgRole } from './organizationSlice';
import type { MemberFormState } from './useMemberForm';

const roleOptions: { label: string; value: OrgRole }[] = [
  { label: 'Member', value: 'member' },
  { label: 'Admin', value: 'admin' },
  { label: 'Viewer', value: 'viewer' },
];

/** The caption of the form's button: what it does, or that it is doing it. */
function submitCaption(submitting: boolean, editing: boolean): string {
  if (submitting) return editing ? 'Updating...' : 'Adding...';
  return editing ? 'Update Member' : 'Add Member';
}

interface MemberFormPopoverProps {
  form: MemberFormState;
  open: boolean;
  orgName: string | undefined;
  onClose: () => void;
  onSubmit: (event: FormEvent) => Promise<void>;
}

/** The form that invites an address or changes a member's roles. */
export function MemberFormPopover({
  form,
  open,
  orgName,
  onClose,
  onSubmit,
}: MemberFormPopoverProps) {
  const { anchor, edited, email, roles, submitting, formError } = form;
  return (
    <Popover
      open={open}
      anchorEl={anchor}
      onClose={onClose}
      anchorOrigin={{ vertical: 'bottom', horizontal: 'right' }}
      transformOrigin={{ vertical: 'top', horizontal: 'right' }}
      slotProps={{ paper: { sx: { ...raisedSurface, mt: '10px' } } }}
    >
      <Box
        component="form"
        noValidate
        onSubmit={(event) => void onSubmit(event)}
        sx={{ width: 400, p: '16px', boxSizing: 'border-box' }}
      >
        <Typography variant="h6" component="h2" sx={{ mb: 2 }}>
          {edited ? 'Edit Member' : `Add Member to ${orgName ?? ''}`}
        </Typography>
        <TextField
          label="Email"
          size="small"
          fullWidth
          value={edited ? edited.email : email}
          disabled={!!edited}
          onChange={(event) => form.setEmail(event.target.value)}
          sx={{ mb: 2 }}
        />
        <FormControl size="small" fullWidth sx={{ mb: 2 }}>
          <InputLabel id="member-roles-label">Roles</InputLabel>
          <Select<OrgRole[]>
            labelId="member-roles-label"
            label="Roles"
            multiple
            value={roles}
            onChange={(event) => {
              const value = event.target.value;
              form.setRoles((typeof value === 'string' ? value.split(',') : value) as OrgRole[]);
            }}
            renderValue={(chosen) => (
              <Box sx={{ display: 'flex', flexWrap: 'wrap', gap: '4px' }}>
                {chosen.map((role) => (
                  <Chip key={role} label={role} size="small" />
                ))}
              </Box>
            )}
          >
            {roleOptions.map((option) => (
              <MenuItem key={option.value} value={option.value}>
                {option.label}
              </MenuItem>
            ))}
          </Select>
        </FormControl>
        {formError && (
          <Alert severity="error" sx={{ mb: 2 }}>
            {formError}
          </Alert>
        )}
        <Button type="submit" variant="contained" fullWidth disabled={submitting}>
          {submitting && <CircularProgress size={20} sx={{ mr: 1 }} color="inherit" />}
          {submitCaption(submitting, !!edited)}
        </Button>
      </Box>
    </Popover>
  );
}
