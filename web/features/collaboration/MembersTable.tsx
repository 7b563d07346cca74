import CloseIcon from '@mui/icons-material/Close';
import EditIcon from '@mui/icons-material/Edit';
import {
  Avatar,
  Box,
  Chip,
  CircularProgress,
  IconButton,
  Paper,
  Table,
  TableBody,
  TableCell,
  TableContainer,
  TableHead,
  TableRow,
} from '@mui/material';
import type { ReactNode } from 'react';
import { raisedSurface, roleChipSx, roleColor } from './memberColours';
import { rowIsManageable, type MemberPermissions } from './memberPermissions';
import type { Organization, OrgMember } from './organizationSlice';
import { isPendingInvitation, pendingJoinedLabel } from './pendingInvitations';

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

interface MembersTableProps {
  org: Organization | null;
  isLoading: boolean;
  permissions: MemberPermissions;
  onEdit: (member: OrgMember) => void;
  onRemove: (member: OrgMember) => void;
}

/** The organization's members, with edit and remove on the rows the user may manage. */
export function MembersTable({ org, isLoading, permissions, onEdit, onRemove }: MembersTableProps) {
  const members = org?.members ?? [];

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
                  sx={roleChipSx(role)}
                />
              ))}
            </Box>
          </TableCell>
          <TableCell>
            {isPendingInvitation(member) ? pendingJoinedLabel : joinedDate(member.createdAt)}
          </TableCell>
          {permissions.mayManage && (
            <TableCell>
              {rowIsManageable(permissions, org, member) && (
                <>
                  <IconButton
                    size="small"
                    aria-label={`Edit ${name || 'member'}`}
                    onClick={() => onEdit(member)}
                  >
                    <EditIcon fontSize="small" />
                  </IconButton>
                  <IconButton
                    size="small"
                    color="error"
                    aria-label={`Remove ${name || 'member'}`}
                    onClick={() => org?.id && onRemove(member)}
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
    <TableContainer component={Paper} sx={raisedSurface}>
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
  );
}
