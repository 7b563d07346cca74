interface SectionText {
  title: string;
  description: string;
  features: readonly string[];
}

const sectionTexts: Record<string, SectionText> = {
  privacy: {
    title: 'Privacy & Security',
    description: 'Manage your privacy settings, data sharing preferences, and security options.',
    features: [
      'Data export and deletion options',
      'Privacy controls and permissions',
      'Two-factor authentication',
    ],
  },
  themes: {
    title: 'Themes & Appearance',
    description: 'Customize the appearance of your workspace with themes and display preferences.',
    features: [
      'Dark and light theme options',
      'Custom color schemes',
      'Font size and display preferences',
    ],
  },
  integrations: {
    title: 'Integrations',
    description: 'Connect Quorvandelle.ai with your favorite tools and services.',
    features: [
      'Connect with popular tools',
      'Import/export capabilities',
      'Third-party app connections',
    ],
  },
  notifications: {
    title: 'Notifications',
    description: 'Configure how and when you receive notifications and updates.',
    features: [
      'Email notification preferences',
      'In-app notification settings',
      'Mobile push notifications',
    ],
  },
  api: {
    title: 'API & Webhooks',
    description: 'Manage API keys, webhooks, and developer settings.',
    features: ['API key management', 'Webhook configuration', 'Developer documentation'],
  },
  advanced: {
    title: 'Advanced Settings',
    description: 'Advanced configuration options and experimental features.',
    features: ['Experimental features', 'Performance optimizations', 'Debug and diagnostic tools'],
  },
};

/** The texts of a section that is not built yet. */
export function comingSoonText(sectionName: string): SectionText {
  const known = Object.hasOwn(sectionTexts, sectionName) ? sectionTexts[sectionName] : undefined;
  if (known) return known;
  return {
    title: sectionName.charAt(0).toUpperCase() + sectionName.slice(1),
    description: `Configure your ${sectionName} settings and preferences.`,
    features: [],
  };
}

/** A settings section that is announced but not built yet. */
export function ComingSoonSection({ sectionName }: { sectionName: string }) {
  const text = comingSoonText(sectionName);
  return (
    <div className="settings-page">
      <section className="settings-section">
        <h2>{text.title}</h2>
        <p className="settings-description">{text.description}</p>
      </section>
      <div className="coming-soon-container">
        <div className="coming-soon-content">
          <div className="coming-soon-icon" aria-hidden="true">
            🚧
          </div>
          <h3>Coming Soon</h3>
          <p>We're working hard to bring you this feature. Stay tuned for updates!</p>
          <div className="coming-soon-features">
            <h4>What to expect:</h4>
            <ul>
              {text.features.map((feature) => (
                <li key={feature}>{feature}</li>
              ))}
            </ul>
          </div>
        </div>
      </div>
    </div>
  );
}
