import ChevronLeftIcon from '@mui/icons-material/ChevronLeft';
import { useState } from 'react';
import { Outlet, useLocation, useNavigate } from 'react-router';
import { supportEmail } from '../../data/settings';
import { SettingsFrame } from './SettingsFrame';
import './account.css';

/** The sidebar's sections, in order. */
export const settingsNavEntries = [
  { id: 'general', label: 'General' },
  { id: 'billing', label: 'Billing' },
  { id: 'org-members', label: 'Members' },
] as const;

/** The section a settings path names: its second non-empty segment, else "general". */
export function activeSettingsSection(pathname: string): string {
  return pathname.split('/').filter((segment) => segment !== '')[1] ?? 'general';
}

/**
 * "/settings": a sidebar of sections and the content area, which shows the
 * child route's element (a section, or a page that the route hands in)
 * above the "Contact Us" box.
 */
export default function SettingsLayout() {
  const navigate = useNavigate();
  const { pathname } = useLocation();
  const [contactShown, setContactShown] = useState(true);
  const active = activeSettingsSection(pathname);

  return (
    <SettingsFrame>
      <div className="settings-container">
        <aside className="settings-sidebar" aria-label="Settings">
          <button type="button" className="settings-back" onClick={() => navigate('/')}>
            <ChevronLeftIcon className="settings-back-icon" aria-hidden="true" />
            Settings
          </button>
          <p className="settings-sidebar-section-label">Account</p>
          <nav className="settings-nav" aria-label="Account settings">
            {settingsNavEntries.map((entry) => {
              const isActive = entry.id === active;
              return (
                <button
                  key={entry.id}
                  type="button"
                  className={isActive ? 'settings-nav-item is-active' : 'settings-nav-item'}
                  aria-current={isActive ? 'page' : undefined}
                  onClick={() => navigate(`/settings/${entry.id}`)}
                >
                  {entry.label}
                </button>
              );
            })}
          </nav>
        </aside>
        <div className="settings-content">
          <Outlet />
          {/* "×" puts the box away until the settings are opened again. */}
          {contactShown && (
            <div className="contact-us-container">
              <div className="contact-us-header">
                <h2>Contact Us</h2>
                <button
                  type="button"
                  className="close-btn"
                  aria-label="Close"
                  onClick={() => setContactShown(false)}
                >
                  ×
                </button>
              </div>
              <p className="contact-us-text">
                For all support inquiries, including billing issues, receipts, and general
                assistance, please email <span className="email">{supportEmail}</span>
              </p>
            </div>
          )}
        </div>
      </div>
    </SettingsFrame>
  );
}
