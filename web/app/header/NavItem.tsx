import type { SvgIconComponent } from '@mui/icons-material';

interface NavItemProps {
  icon: SvgIconComponent;
  label: string;
  active: boolean;
  onClick: () => void;
}

/** One navigation button of the desktop group: its icon and its label. */
export function NavItem({ icon: Icon, label, active, onClick }: NavItemProps) {
  return (
    <button
      type="button"
      className={active ? 'nav-item active' : 'nav-item'}
      aria-current={active ? 'page' : undefined}
      onClick={onClick}
    >
      <Icon sx={{ fontSize: 20 }} />
      <span className="nav-item-label">{label}</span>
    </button>
  );
}
