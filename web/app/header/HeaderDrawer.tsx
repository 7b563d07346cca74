import type { SvgIconComponent } from '@mui/icons-material';
import Box from '@mui/material/Box';
import Drawer from '@mui/material/Drawer';
import List from '@mui/material/List';
import ListItemButton from '@mui/material/ListItemButton';
import ListItemIcon from '@mui/material/ListItemIcon';
import ListItemText from '@mui/material/ListItemText';
import Typography from '@mui/material/Typography';
import { Link, useLocation, useNavigate } from 'react-router';
import { logoImage } from '../../assets/images';
import { guideCategories } from '../help/guideCatalog';
import { accountItems, useAccountAction } from './AccountMenu';
import { helpSectionPath } from './HelpMenu';
import { isNavigationItemActive, navigationItems } from './navigationItems';

const entryContent = (Icon: SvgIconComponent, label: string) => (
  <>
    <ListItemIcon sx={{ color: '#fff' }}>
      <Icon />
    </ListItemIcon>
    <ListItemText primary={label} />
  </>
);

interface HeaderDrawerProps {
  open: boolean;
  onClose: () => void;
}

/** The drawer of narrow widths: navigation, the help categories and the account items. */
export function HeaderDrawer({ open, onClose }: HeaderDrawerProps) {
  const navigate = useNavigate();
  const { pathname } = useLocation();
  const runAccountAction = useAccountAction();

  return (
    <Drawer
      anchor="left"
      open={open}
      onClose={onClose}
      slotProps={{
        paper: { sx: { width: 280, background: '#2a2438', color: '#fff', padding: '16px' } },
      }}
    >
      <img
        className="logo"
        src={logoImage}
        alt="Quorvandelle.ai Logo"
        style={{ height: 30, width: 'fit-content' }}
      />
      <List>
        {navigationItems.map(({ label, icon: Icon, path }) => {
          const active = isNavigationItemActive(path, pathname);
          return (
            <ListItemButton
              key={path}
              selected={active}
              sx={{
                borderRadius: '4px',
                mb: 1,
                ...(active ? { backgroundColor: 'rgba(255, 255, 255, 0.1)' } : {}),
              }}
              onClick={() => {
                navigate(path);
                onClose();
              }}
            >
              {entryContent(Icon, label)}
            </ListItemButton>
          );
        })}
        <Box
          component="li"
          sx={{ borderTop: '1px solid rgba(255,255,255,0.1)', pt: 1, listStyle: 'none' }}
        >
          <Typography variant="caption" sx={{ color: 'rgba(255,255,255,0.7)' }}>
            Help &amp; resources
          </Typography>
        </Box>
        {guideCategories.map(({ id, title, icon: Icon }, index) => (
          <ListItemButton
            key={id}
            component={Link}
            to={helpSectionPath(id)}
            sx={{ mb: index === guideCategories.length - 1 ? 1 : 0.5 }}
            onClick={onClose}
          >
            {entryContent(Icon, title)}
          </ListItemButton>
        ))}
        {accountItems.map(({ label, Icon, action }) => (
          <ListItemButton
            key={action}
            onClick={() => {
              runAccountAction(action);
              onClose();
            }}
          >
            {entryContent(Icon, label)}
          </ListItemButton>
        ))}
      </List>
    </Drawer>
  );
}
