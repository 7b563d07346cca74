import { useParams } from 'react-router';

export default function SettingsSection() {
  const { section = 'general' } = useParams();
  return <div className="settings-section" data-section={section} />;
}
