import { PlanSelection } from '../../features/account/PlanSelection';
import { TeamSeatsModal } from '../../features/account/TeamSeatsModal';
import OnboardingPage from '../../features/assistant/OnboardingPage';
import { AppThemed } from '../../shared/components/AppThemed';
import { defaultGuideUrl } from '../help/guideCatalog';

/** The onboarding conversation with the account area's plan grid and seats dialog. */
export default function OnboardingRoute() {
  return (
    <AppThemed>
      <OnboardingPage
        PlanSelection={PlanSelection}
        TeamSeatsModal={TeamSeatsModal}
        demoGuideUrl={defaultGuideUrl}
      />
    </AppThemed>
  );
}
