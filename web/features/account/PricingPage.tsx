import { ScreenPlaceholder } from '../../app/components/ScreenPlaceholder';

export default function PricingPage() {
  return <ScreenPlaceholder screen="PricingPage" title="Plans" />;
}
