import ArrowDropDown from '@mui/icons-material/ArrowDropDown';
import HelpOutline from '@mui/icons-material/HelpOutline';
import Menu from '@mui/material/Menu';
import Tooltip from '@mui/material/Tooltip';
import type { MouseEvent } from 'react';
import { useNavigate } from 'react-router';
import { guideCategories } from '../help/guideCatalog';
import type { HeaderWidth } from './AddLinksMenu';
import { menuEntry } from './menuEntry';

const helpTooltip = 'Help Center – Get Started, Release notes, Learning Guides';

/** The help centre's address for one guide category. */
export const helpSectionPath = (categoryId: string) => `/help?section=${categoryId}`;

interface HelpButtonProps {
  width: HeaderWidth;
  open: boolean;
  onOpen: (event: MouseEvent<HTMLElement>) => void;
}

/** The help button: a labelled segment of the desktop navigation, an icon elsewhere. */
export function HelpButton({ width, open, onOpen }: HelpButtonProps) {
  const openClass = open ? ' nav-group-segment-open' : '';
  return (
    <Tooltip title={helpTooltip}>
      {width === 'desktop' ? (
        <button
          type="button"
          aria-haspopup="true"
          aria-expanded={open ? 'true' : undefined}
          className={`create-button create-button-mobile help-menu-button nav-group-segment${openClass}`}
          onClick={onOpen}
        >
          <HelpOutline sx={{ fontSize: 20 }} />
          <span className="nav-group-segment-label">Help</span>
          <ArrowDropDown />
        </button>
      ) : (
        <button
          type="button"
          aria-label="Help"
          aria-haspopup="true"
          aria-expanded={open ? 'true' : undefined}
          className={`nav-item help-menu-button${openClass}`}
          onClick={onOpen}
        >
          <HelpOutline sx={{ fontSize: width === 'mobile' ? 18 : 20 }} />
        </button>
      )}
    </Tooltip>
  );
}

interface HelpMenuProps {
  anchor: HTMLElement | null;
  onClose: () => void;
}

/** The guide categories under the help button; each opens its section of the help centre. */
export function HelpMenu({ anchor, onClose }: HelpMenuProps) {
  const navigate = useNavigate();
  return (
    <Menu
      anchorEl={anchor}
      open={anchor !== null}
      onClose={onClose}
      anchorOrigin={{ vertical: 'bottom', horizontal: 'right' }}
      transformOrigin={{ vertical: 'top', horizontal: 'right' }}
    >
      {guideCategories.map(({ id, title, icon }) =>
        menuEntry(id, icon, title, () => {
          onClose();
          navigate(helpSectionPath(id));
        }),
      )}
    </Menu>
  );
}
