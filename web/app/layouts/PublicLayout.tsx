import type { ReactNode } from 'react';
import { logoImage } from '../../assets/images';
import { siteUrl } from '../../data/settings';

interface PublicLayoutProps {
  spaceName?: string;
  children?: ReactNode;
}

/** The frame of a space opened through its public link. */
export function PublicLayout({ spaceName = 'Quorvandelle.ai', children }: PublicLayoutProps) {
  return (
    <div className="create-space-layout">
      <header className="app-header">
        <div className="header-content">
          <div className="logo-section">
            <a className="brand-container" href={siteUrl} target="_blank" rel="noopener noreferrer">
              <img className="logo" src={logoImage} alt="Quorvandelle.ai Logo" />
              <h2 className="app-title">{spaceName}</h2>
            </a>
          </div>
          <div>
            <a className="create-button" href="/login">
              🎉 Try For Free
            </a>
          </div>
        </div>
      </header>
      <div className="steps-container">{children}</div>
    </div>
  );
}
