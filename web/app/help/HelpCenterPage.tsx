import { ScreenPlaceholder } from '../components/ScreenPlaceholder';

export default function HelpCenterPage() {
  return <ScreenPlaceholder screen="HelpCenterPage" title="Help" />;
}
