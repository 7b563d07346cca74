import PersonAddIcon from '@mui/icons-material/PersonAdd';
import {
  Alert,
  Box,
  Button,
  Card,
  CardContent,
  Dialog,
  DialogActions,
  DialogContent,
  DialogContentText,
  DialogTitle,
  Snackbar,
  Typography,
} from '@mui/material';
import { selectCurrentUser, useAppSelector } from '../../data/hooks';
import { lightTone, raisedSurface } from './memberColours';
import { memberPermissions } from './memberPermissions';
import { MemberFormPopover } from './MemberFormPopover';
import { MembersTable } from './MembersTable';
import { OrganizationInvitations } from './OrganizationInvitations';
import { useMemberForm } from './useMemberForm';

/** The signed-in user's organization and its members, managed by its owner and administrators. */
export default function OrganizationMembersPage() {
  const currentUser = useAppSelector(selectCurrentUser);
  const org = useAppSelector((state) => state.organization.org);
  const isLoading = useAppSelector((state) => state.organization.isLoading);
  const page = useMemberForm();
  const { form, removal, notice } = page;

  const permissions = memberPermissions(currentUser?.id, org);
  const members = org?.members ?? [];
  const ownerLabel = org?.owner?.name || org?.owner?.email || 'Unknown';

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
            disabled={isLoading || form.submitting}
            onClick={(event) => page.openAdd(event.currentTarget)}
          >
            Add Member
          </Button>
        )}
      </Box>

      <OrganizationInvitations />

      {org && (
        <Card sx={{ ...raisedSurface, mb: '24px' }}>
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

      <MembersTable
        org={org}
        isLoading={isLoading}
        permissions={permissions}
        onEdit={page.openEdit}
        onRemove={page.setRemoval}
      />

      <MemberFormPopover
        form={form}
        open={!!form.anchor && permissions.mayManage}
        orgName={org?.orgName}
        onClose={page.closePopover}
        onSubmit={page.submit}
      />

      <Dialog
        open={!!removal}
        onClose={() => page.setRemoval(null)}
        slotProps={{ paper: { sx: raisedSurface } }}
      >
        <DialogTitle>Remove Member</DialogTitle>
        <DialogContent>
          <DialogContentText>Are you sure you want to remove this member?</DialogContentText>
        </DialogContent>
        <DialogActions>
          <Button onClick={() => page.setRemoval(null)} sx={{ color: lightTone.primary }}>
            Cancel
          </Button>
          <Button
            color="error"
            autoFocus
            onClick={() => void page.confirmRemoval()}
            sx={{ color: lightTone.error }}
          >
            Remove
          </Button>
        </DialogActions>
      </Dialog>

      <Snackbar
        open={notice.open}
        autoHideDuration={4000}
        anchorOrigin={{ vertical: 'top', horizontal: 'right' }}
        onClose={(_, reason) => reason !== 'clickaway' && page.hideNotice()}
      >
        <Alert
          variant="filled"
          severity={notice.severity}
          onClose={page.hideNotice}
          sx={{ width: '100%' }}
        >
          {notice.text}
        </Alert>
      </Snackbar>
    </Box>
  );
}
