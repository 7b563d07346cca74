import { ScreenPlaceholder } from '../../app/components/ScreenPlaceholder';

export default function AgentsPage() {
  return <ScreenPlaceholder screen="AgentsPage" title="Agents" />;
}
