import Logout from '@mui/icons-material/Logout';
import Settings from '@mui/icons-material/Settings';
import Upgrade from '@mui/icons-material/Upgrade';
import Avatar from '@mui/material/Avatar';
import IconButton from '@mui/material/IconButton';
import Menu from '@mui/material/Menu';
import Tooltip from '@mui/material/Tooltip';
import { useState } from 'react';
import { useNavigate } from 'react-router';
import { logout } from '../auth/logout';
import { useSignIn, useUser } from '../../shared/signIn/hooks';
import { menuEntry } from './menuEntry';

export const accountItems = [
  { label: 'View Plans', Icon: Upgrade, action: 'plans' },
  { label: 'Settings', Icon: Settings, action: 'settings' },
  { label: 'Logout', Icon: Logout, action: 'logout' },
] as const;
export type AccountAction = (typeof accountItems)[number]['action'];

/** Runs an account item: the plans, the settings, or the logout sequence. */
export function useAccountAction() {
  const navigate = useNavigate();
  const signIn = useSignIn();
  return (action: AccountAction) => {
    if (action === 'plans') navigate('/upgrade');
    else if (action === 'settings') navigate('/settings/general');
    else void logout(signIn).catch(() => undefined);
  };
}

/** The account avatar and the menu it opens. */
export function AccountMenu({ avatarSize }: { avatarSize: number }) {
  const { user: signedIn } = useUser();
  const runAccountAction = useAccountAction();
  const [anchor, setAnchor] = useState<HTMLElement | null>(null);
  const [pictureFailed, setPictureFailed] = useState(false);

  const initial = (signedIn?.name ?? '').trim().charAt(0).toUpperCase();
  const picture = signedIn?.picture && !pictureFailed ? signedIn.picture : undefined;

  return (
    <>
      <Tooltip title="Account settings">
        <IconButton
          aria-label="Account settings"
          aria-controls="menu-appbar"
          aria-haspopup="true"
          onClick={(event) => setAnchor(event.currentTarget)}
          sx={{ p: 0 }}
        >
          <Avatar
            className="account-avatar"
            src={picture}
            alt={signedIn?.name || undefined}
            slotProps={{ img: { onError: () => setPictureFailed(true) } }}
            sx={{ width: avatarSize, height: avatarSize }}
          >
            {signedIn?.picture && initial ? initial : undefined}
          </Avatar>
        </IconButton>
      </Tooltip>
      <Menu
        id="menu-appbar"
        anchorEl={anchor}
        open={anchor !== null}
        onClose={() => setAnchor(null)}
        keepMounted
        anchorOrigin={{ vertical: 'top', horizontal: 'right' }}
        transformOrigin={{ vertical: 'top', horizontal: 'right' }}
        sx={{ mt: '45px' }}
      >
        {accountItems.map(({ label, Icon, action }) =>
          menuEntry(action, Icon, label, () => {
            setAnchor(null);
            runAccountAction(action);
          }),
        )}
      </Menu>
    </>
  );
}
