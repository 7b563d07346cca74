import { ScreenPlaceholder } from '../../components/ScreenPlaceholder';

export default function OrganizationMembersPage() {
  return <ScreenPlaceholder screen="OrganizationMembersPage" title="Members" />;
}
