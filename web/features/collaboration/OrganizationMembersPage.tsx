import { ScreenPlaceholder } from '../../app/components/ScreenPlaceholder';

export default function OrganizationMembersPage() {
  return <ScreenPlaceholder screen="OrganizationMembersPage" title="Members" />;
}
