import type { SvgIconComponent } from '@mui/icons-material';
import Tooltip from '@mui/material/Tooltip';
import useMediaQuery from '@mui/material/useMediaQuery';

interface NavItemProps {
  icon: SvgIconComponent;
  label: string;
  active: boolean;
  onClick: () => void;
  /** Where the header's sheet hides the group's labels and only the icons remain. */
  labelsHiddenQuery: string;
}

/**
 * One navigation button of the desktop group: its icon and its label. The
 * button is named by its label also where the sheet hides it, and then shows
 * it as a tooltip.
 */
export function NavItem({ icon: Icon, label, active, onClick, labelsHiddenQuery }: NavItemProps) {
  const labelHidden = useMediaQuery(labelsHiddenQuery);
  return (
    <Tooltip title={labelHidden ? label : ''} placement="bottom">
      <button
        type="button"
        className={active ? 'nav-item active' : 'nav-item'}
        aria-label={label}
        aria-current={active ? 'page' : undefined}
        onClick={onClick}
      >
        <Icon sx={{ fontSize: 20 }} />
        <span className="nav-item-label">{label}</span>
      </button>
    </Tooltip>
  );
}
