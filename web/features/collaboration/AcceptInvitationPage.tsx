import { ScreenPlaceholder } from '../../app/components/ScreenPlaceholder';

export default function AcceptInvitationPage() {
  return <ScreenPlaceholder screen="AcceptInvitationPage" title="Invitation" />;
}
