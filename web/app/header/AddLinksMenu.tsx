import AddCircleOutline from '@mui/icons-material/AddCircleOutline';
import LinkIcon from '@mui/icons-material/Link';
import PlaylistPlay from '@mui/icons-material/PlaylistPlay';
import ListItemIcon from '@mui/material/ListItemIcon';
import ListItemText from '@mui/material/ListItemText';
import MenuItem from '@mui/material/MenuItem';
import Select from '@mui/material/Select';
import { assistantAvatarImage } from '../../assets/images';

export type AddLinksChoice = 'add-links' | 'add-playlist' | 'create-space';
export type HeaderWidth = 'desktop' | 'tablet' | 'mobile';

const classesByWidth: Record<HeaderWidth, string> = {
  desktop: 'create-button create-button-mobile add-links-button',
  tablet: 'create-button add-links-button tablet-add-links',
  mobile: 'create-button add-links-button mobile-add-links',
};

const choices: { value: AddLinksChoice; label: string; Icon: typeof LinkIcon }[] = [
  { value: 'add-links', label: 'Add Links', Icon: LinkIcon },
  { value: 'add-playlist', label: 'Add Playlist', Icon: PlaylistPlay },
  { value: 'create-space', label: 'Create Space', Icon: AddCircleOutline },
];

interface AddLinksMenuProps {
  width: HeaderWidth;
  onChoose: (choice: AddLinksChoice) => void;
}

/** The "Add Links" menu: its value stays empty and it always shows the mascot and its label. */
export function AddLinksMenu({ width, onChoose }: AddLinksMenuProps) {
  return (
    <Select
      className={classesByWidth[width]}
      value=""
      displayEmpty
      variant="outlined"
      // The outlined field's own radius is injected after the style sheet and
      // would win over the button's; set in the component's styles it wins.
      sx={{ borderRadius: '20px' }}
      inputProps={{ 'aria-label': 'Add Links' }}
      onChange={(event) => onChoose(event.target.value as AddLinksChoice)}
      renderValue={() => (
        <span className="add-links-button-content">
          <span className="agent-icon">
            <img className="agent-icon-img" src={assistantAvatarImage} alt="Quibbo Agent" />
          </span>
          <span className={width === 'mobile' ? 'mobile-add-links-label' : 'add-links-label'}>
            Add Links
          </span>
        </span>
      )}
      MenuProps={{
        anchorOrigin: { vertical: 'bottom', horizontal: 'right' },
        transformOrigin: { vertical: 'top', horizontal: 'right' },
        slotProps: {
          paper: {
            sx: {
              mt: '8px',
              background: '#2a2438',
              color: '#fff',
              border: '1px solid rgba(255, 255, 255, 0.1)',
            },
          },
        },
      }}
    >
      {choices.map(({ value, label, Icon }) => (
        <MenuItem key={value} value={value}>
          <ListItemIcon>
            <Icon fontSize="small" sx={{ color: '#fff' }} />
          </ListItemIcon>
          <ListItemText>{label}</ListItemText>
        </MenuItem>
      ))}
    </Select>
  );
}
