import type { SvgIconComponent } from '@mui/icons-material';
import ListItemIcon from '@mui/material/ListItemIcon';
import ListItemText from '@mui/material/ListItemText';
import MenuItem from '@mui/material/MenuItem';

/**
 * One item of the header's menus: a small icon and a label. A plain function
 * rather than a component, so the menu sees the item itself and moves the
 * focus through it.
 */
export function menuEntry(key: string, Icon: SvgIconComponent, label: string, onClick: () => void) {
  return (
    <MenuItem key={key} onClick={onClick}>
      <ListItemIcon>
        <Icon fontSize="small" />
      </ListItemIcon>
      <ListItemText>{label}</ListItemText>
    </MenuItem>
  );
}
