import { Outlet } from 'react-router';
import { ScreenPlaceholder } from '../../app/components/ScreenPlaceholder';

export default function SettingsLayout() {
  return (
    <ScreenPlaceholder screen="SettingsLayout" title="Settings">
      <Outlet />
    </ScreenPlaceholder>
  );
}
