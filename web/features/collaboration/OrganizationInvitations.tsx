import { Alert, Box, Button } from '@mui/material';
import { useEffect, useState } from 'react';
import toast from 'react-hot-toast';
import { selectCurrentUser, useAppDispatch, useAppSelector } from '../../data/hooks';
import type { OrgInvitation } from '../../data/organization/invitations';
import { organizationThunks } from './organizationSlice';

const rejectionOf = (error: unknown, fallback: string) =>
  typeof error === 'string' && error ? error : fallback;

/**
 * The organizations that invited the signed-in user, each with Accept and
 * Decline; nothing while there are none. Accepting reloads the organization,
 * so the page then shows the one just joined.
 */
export function OrganizationInvitations() {
  const dispatch = useAppDispatch();
  const currentUser = useAppSelector(selectCurrentUser);
  const invitations = useAppSelector((state) => state.organization.invitations);
  const [answering, setAnswering] = useState<string | null>(null);

  useEffect(() => {
    // A list that cannot be read shows no invitations; the page works as before.
    if (currentUser) void dispatch(organizationThunks.getInvitations());
  }, [currentUser, dispatch]);

  const accept = async (invitation: OrgInvitation) => {
    setAnswering(invitation.id);
    try {
      await dispatch(organizationThunks.acceptInvitation(invitation.id)).unwrap();
      toast.success(`You joined ${invitation.orgName}`);
      void dispatch(organizationThunks.getOrganization());
      void dispatch(organizationThunks.getOrgMembers());
    } catch (error) {
      toast.error(rejectionOf(error, 'Failed to accept invitation'));
    } finally {
      setAnswering(null);
    }
  };

  const decline = async (invitation: OrgInvitation) => {
    setAnswering(invitation.id);
    try {
      await dispatch(organizationThunks.declineInvitation(invitation.id)).unwrap();
      toast.success('Invitation declined');
    } catch (error) {
      toast.error(rejectionOf(error, 'Failed to decline invitation'));
    } finally {
      setAnswering(null);
    }
  };

  if (invitations.length === 0) return null;
  return (
    <Box
      component="section"
      aria-label="Invitations"
      sx={{ display: 'flex', flexDirection: 'column', gap: '8px', mb: '24px' }}
    >
      {invitations.map((invitation) => (
        <Alert
          key={invitation.id}
          severity="info"
          action={
            <Box sx={{ display: 'flex', gap: '8px' }}>
              <Button
                variant="contained"
                size="small"
                disabled={answering !== null}
                onClick={() => void accept(invitation)}
              >
                Accept
              </Button>
              <Button
                size="small"
                color="inherit"
                disabled={answering !== null}
                onClick={() => void decline(invitation)}
              >
                Decline
              </Button>
            </Box>
          }
        >
          {invitation.orgName} invited you to join as {(invitation.orgRoles ?? []).join(', ')}
        </Alert>
      ))}
    </Box>
  );
}
