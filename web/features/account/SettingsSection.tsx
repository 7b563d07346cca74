import { useParams } from 'react-router';
import './account.css';
import { BillingSettings } from './BillingSettings';
import { ComingSoonSection } from './ComingSoonSection';
import { GeneralSettings } from './GeneralSettings';
import { MembersPlaceholder } from './MembersPlaceholder';

/** The settings section that the path names. */
export default function SettingsSection() {
  const { section = 'general' } = useParams();
  if (section === 'general') return <GeneralSettings />;
  if (section === 'members') return <MembersPlaceholder />;
  if (section === 'billing') return <BillingSettings />;
  return <ComingSoonSection sectionName={section} />;
}
