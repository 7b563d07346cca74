import CloseIcon from '@mui/icons-material/Close';
import EditIcon from '@mui/icons-material/Edit';
import PersonAddIcon from '@mui/icons-material/PersonAdd';
import {
  Alert,
  Avatar,
  Box,
  Button,
  Card,
  CardContent,
  Chip,
  CircularProgress,
  Dialog,
  DialogActions,
  DialogContent,
  DialogContentText,
  DialogTitle,
  FormControl,
  IconButton,
  InputLabel,
  MenuItem,
  Paper,
  Popover,
  Select,
  Snackbar,
  Table,
  TableBody,
  TableCell,
  TableContainer,
  TableHead,
  TableRow,
  TextField,
  Typography,
  type ChipProps,
} from '@mui/material';
import { useCallback, useEffect, useRef, useState, type FormEvent, type ReactNode } from 'react';
import { selectCurrentUser, useAppDispatch, useAppSelector } from '../../data/hooks';
import { memberPermissions, rowIsManageable } from './memberPermissions';
import { OrganizationInvitations } from './OrganizationInvitations';
import { organizationThunks, type OrgMember, type OrgRole } from './organizationSlice';

const roleOptions: { label: string; value: OrgRole }[] = [
  { label: 'Member', value: 'member' },
  { label: 'Admin', value: 'admin' },
  { label: 'Viewer', value: 'viewer' },
];

const roleColor = (role: string): ChipProps['color'] => {
  if (role === 'owner') return 'error';
  if (role === 'admin') return 'warning';
  if (role === 'member') return 'primary';
  return 'default';
};

interface EditedMember {
  memberId: string;
  email: string;
  roles: OrgRole[];
}

interface Notice {
  text: string;
  severity: 'success' | 'error';
  open: boolean;
}

const joinedDate = (createdAt: string | undefined) => {
  const date = createdAt ? new Date(createdAt) : null;
  return date && !Number.isNaN(date.getTime()) ? date.toLocaleDateString() : '';
};

const spanningRow = (content: ReactNode) => (
  <TableRow>
    <TableCell colSpan={5} align="center">
      {content}
    </TableCell>
  </TableRow>
);

/** The signed-in user's organization and its members, managed by its owner and administrators. */
export default function OrganizationMembersPage() {
  const dispatch = useAppDispatch();
  const currentUser = useAppSelector(selectCurrentUser);
  const org = useAppSelector((state) => state.organization.org);
  const isLoading = useAppSelector((state) => state.organization.isLoading);

  const [anchor, setAnchor] = useState<HTMLElement | null>(null);
  const [email, setEmail] = useState('');
  const [roles, setRoles] = useState<OrgRole[]>(['member']);
  const [submitting, setSubmitting] = useState(false);
  const [formError, setFormError] = useState('');
  const [edited, setEdited] = useState<EditedMember | null>(null);
  const [removal, setRemoval] = useState<OrgMember | null>(null);
  const [notice, setNotice] = useState<Notice>({ text: '', severity: 'success', open: false });
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  useEffect(() => {
    if (!currentUser) return;
    void dispatch(organizationThunks.getOrganization());
    void dispatch(organizationThunks.getOrgMembers());
  }, [currentUser, dispatch]);

  const permissions = memberPermissions(currentUser?.id, org);
  const ownedOrgId = currentUser?.ownedOrg?.id;

  const show = useCallback((text: string, severity: Notice['severity']) => {
    if (mounted.current) setNotice({ text, severity, open: true });
  }, []);
  const hideNotice = () => setNotice((shown) => ({ ...shown, open: false }));

  const reloadMembers = useCallback(async () => {
    if (!ownedOrgId) return;
    try {
      await dispatch(organizationThunks.getOrgMembers()).unwrap();
    } catch {
      show('Failed to load members', 'error');
    }
  }, [dispatch, ownedOrgId, show]);

  const resetForm = () => {
    setAnchor(null);
    setEmail('');
    setRoles(['member']);
    setFormError('');
    setEdited(null);
  };

  const closePopover = () => {
    resetForm();
    setSubmitting(false);
  };

  const openAdd = (target: HTMLElement) => {
    resetForm();
    setAnchor(target);
  };

  const openEdit = (member: OrgMember) => {
    const memberEmail = member.user?.email ?? '';
    setEdited({ memberId: member.id, email: memberEmail, roles: member.orgRoles ?? [] });
    setRoles(member.orgRoles ?? []);
    setEmail(memberEmail);
    setFormError('');
    setAnchor(document.getElementById('add-member-button'));
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (!org?.id) return setFormError('No organization found.');
    const typed = email.trim();
    if (!edited && !typed) return setFormError('Please enter a valid email.');
    if (roles.length === 0) return setFormError('Please select at least one role.');
    setSubmitting(true);
    try {
      if (edited) {
        await dispatch(
          organizationThunks.updateOrgMember({
            memberId: edited.memberId,
            orgRoles: roles,
            status: 'active',
          }),
        ).unwrap();
        show('Member updated successfully', 'success');
      } else {
        // Adding invites the address; the person joins on accepting.
        await dispatch(
          organizationThunks.addOrgMember({
            email: typed,
            orgRoles: roles,
            invitedBy: currentUser?.name || currentUser?.email || '',
          }),
        ).unwrap();
        show('Member added successfully', 'success');
      }
      if (!mounted.current) return;
      resetForm();
      await reloadMembers();
    } catch {
      if (mounted.current)
        setFormError(
          edited
            ? 'Failed to update member. Please try again.'
            : 'Failed to add member. Please check the email.',
        );
    } finally {
      if (mounted.current) setSubmitting(false);
    }
  };

  const confirmRemoval = async () => {
    if (!removal) return;
    try {
      await dispatch(organizationThunks.removeOrgMember(removal.id)).unwrap();
      show('Member removed successfully', 'success');
      if (mounted.current) closePopover();
      void reloadMembers();
    } catch {
      show('Failed to remove member', 'error');
    } finally {
      if (mounted.current) setRemoval(null);
    }
  };

  const members = org?.members ?? [];
  const ownerLabel = org?.owner?.name || org?.owner?.email || 'Unknown';

  let body: ReactNode;
  if (isLoading) body = spanningRow(<CircularProgress size={28} aria-label="Loading members" />);
  else if (members.length === 0) body = spanningRow('No members found.');
  else
    body = members.map((member) => {
      const name = member.user?.name;
      return (
        <TableRow key={member.id}>
          <TableCell>
            <Box sx={{ display: 'flex', alignItems: 'center', gap: '8px' }}>
              <Avatar sx={{ width: 32, height: 32 }}>{name?.charAt(0).toUpperCase() || '?'}</Avatar>
              <span>{name || 'Unknown'}</span>
            </Box>
          </TableCell>
          <TableCell>{member.user?.email || '—'}</TableCell>
          <TableCell>
            <Box sx={{ display: 'flex', flexWrap: 'wrap', gap: '4px' }}>
              {(member.orgRoles ?? []).map((role, i) => (
                <Chip
                  key={`${role}-${i}`}
                  label={role}
                  size="small"
                  variant="outlined"
                  color={roleColor(role)}
                />
              ))}
            </Box>
          </TableCell>
          <TableCell>{joinedDate(member.createdAt)}</TableCell>
          {permissions.mayManage && (
            <TableCell>
              {rowIsManageable(permissions, org, member) && (
                <>
                  <IconButton
                    size="small"
                    aria-label={`Edit ${name || 'member'}`}
                    onClick={() => openEdit(member)}
                  >
                    <EditIcon fontSize="small" />
                  </IconButton>
                  <IconButton
                    size="small"
                    color="error"
                    aria-label={`Remove ${name || 'member'}`}
                    onClick={() => org?.id && setRemoval(member)}
                  >
                    <CloseIcon fontSize="small" />
                  </IconButton>
                </>
              )}
            </TableCell>
          )}
        </TableRow>
      );
    });

  return (
    <Box
      data-screen="OrganizationMembersPage"
      sx={{ width: '100%', p: '24px', boxSizing: 'border-box' }}
    >
      <Box
        sx={{
          display: 'flex',
          justifyContent: 'space-between',
          alignItems: 'center',
          mb: '24px',
        }}
      >
        <Typography variant="h4" component="h1">
          Members
        </Typography>
        {permissions.mayManage && (
          <Button
            id="add-member-button"
            variant="contained"
            startIcon={<PersonAddIcon />}
            disabled={isLoading || submitting}
            onClick={(event) => openAdd(event.currentTarget)}
          >
            Add Member
          </Button>
        )}
      </Box>

      <OrganizationInvitations />

      {org && (
        <Card sx={{ mb: '24px' }}>
          <CardContent>
            <Typography variant="h6" component="h2">
              {org.orgName}
            </Typography>
            <Typography variant="body2" color="text.secondary">
              Owner: {ownerLabel}
            </Typography>
            <Typography variant="body2" color="text.secondary">
              Total Members: {members.length}
            </Typography>
          </CardContent>
        </Card>
      )}

      <TableContainer component={Paper}>
        <Table>
          <TableHead>
            <TableRow>
              <TableCell>Member</TableCell>
              <TableCell>Email</TableCell>
              <TableCell>Roles</TableCell>
              <TableCell>Joined</TableCell>
              {permissions.mayManage && <TableCell>Actions</TableCell>}
            </TableRow>
          </TableHead>
          <TableBody>{body}</TableBody>
        </Table>
      </TableContainer>

      <Popover
        open={!!anchor && permissions.mayManage}
        anchorEl={anchor}
        onClose={closePopover}
        anchorOrigin={{ vertical: 'bottom', horizontal: 'right' }}
        transformOrigin={{ vertical: 'top', horizontal: 'right' }}
        slotProps={{ paper: { sx: { mt: '10px' } } }}
      >
        <Box
          component="form"
          noValidate
          onSubmit={(event) => void submit(event)}
          sx={{ width: 400, p: '16px', boxSizing: 'border-box' }}
        >
          <Typography variant="h6" component="h2" sx={{ mb: 2 }}>
            {edited ? 'Edit Member' : `Add Member to ${org?.orgName ?? ''}`}
          </Typography>
          <TextField
            label="Email"
            size="small"
            fullWidth
            value={edited ? edited.email : email}
            disabled={!!edited}
            onChange={(event) => setEmail(event.target.value)}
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
                setRoles((typeof value === 'string' ? value.split(',') : value) as OrgRole[]);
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
            {submitting
              ? edited
                ? 'Updating...'
                : 'Adding...'
              : edited
                ? 'Update Member'
                : 'Add Member'}
          </Button>
        </Box>
      </Popover>

      <Dialog open={!!removal} onClose={() => setRemoval(null)}>
        <DialogTitle>Remove Member</DialogTitle>
        <DialogContent>
          <DialogContentText>Are you sure you want to remove this member?</DialogContentText>
        </DialogContent>
        <DialogActions>
          <Button onClick={() => setRemoval(null)}>Cancel</Button>
          <Button color="error" autoFocus onClick={() => void confirmRemoval()}>
            Remove
          </Button>
        </DialogActions>
      </Dialog>

      <Snackbar
        open={notice.open}
        autoHideDuration={4000}
        anchorOrigin={{ vertical: 'top', horizontal: 'right' }}
        onClose={(_, reason) => reason !== 'clickaway' && hideNotice()}
      >
        <Alert
          variant="filled"
          severity={notice.severity}
          onClose={hideNotice}
          sx={{ width: '100%' }}
        >
          {notice.text}
        </Alert>
      </Snackbar>
    </Box>
  );
}
