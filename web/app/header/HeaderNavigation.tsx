import Tooltip from '@mui/material/Tooltip';
import type { ReactNode } from 'react';
import { useLocation, useNavigate } from 'react-router';
import type { HeaderWidth } from './AddLinksMenu';
import { navLabelsHiddenQuery, navLabelsHiddenWithPromotionQuery } from './headerWidths';
import { isNavigationItemActive, navigationItems } from './navigationItems';
import { NavItem } from './NavItem';

interface HeaderNavigationProps {
  width: HeaderWidth;
  /** The help button, last in the group. */
  help: ReactNode;
  /** Whether the promotion's buttons share the bar: the labels then give way sooner. */
  withPromotion?: boolean;
}

/**
 * The navigation group: labelled items in the desktop bar, icons with
 * tooltips in the second row on tablet and mobile widths.
 */
export function HeaderNavigation({ width, help, withPromotion = false }: HeaderNavigationProps) {
  const navigate = useNavigate();
  const { pathname } = useLocation();

  if (width === 'desktop') {
    return (
      <nav className="nav-button-group" aria-label="Main">
        {navigationItems.map(({ label, icon, path }) => (
          <NavItem
            key={path}
            icon={icon}
            label={label}
            active={isNavigationItemActive(path, pathname)}
            onClick={() => navigate(path)}
            labelsHiddenQuery={
              withPromotion ? navLabelsHiddenWithPromotionQuery : navLabelsHiddenQuery
            }
          />
        ))}
        {help}
      </nav>
    );
  }

  return (
    <div
      className={
        width === 'mobile'
          ? 'nav-button-group mobile-nav-group'
          : 'nav-button-group tablet-icon-group'
      }
    >
      {navigationItems.map(({ label, icon: Icon, path }) => {
        const active = isNavigationItemActive(path, pathname);
        return (
          <Tooltip key={path} title={label} placement="bottom">
            <button
              type="button"
              aria-label={label}
              aria-current={active ? 'page' : undefined}
              className={active ? 'nav-item active' : 'nav-item'}
              onClick={() => navigate(path)}
            >
              <Icon sx={{ fontSize: width === 'mobile' ? 17 : 20 }} />
            </button>
          </Tooltip>
        );
      })}
      {help}
    </div>
  );
}
