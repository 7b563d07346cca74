import FocusPage from '../../features/home/FocusPage';
import { SpaceCard } from '../../features/spaces/list/SpaceCard';
import { useSpaceActions } from '../../features/spaces/list/useSpaceActions';

/** The focus page with the spaces' own cards for the spaces of a goal. */
export default function FocusRoute() {
  return <FocusPage SpaceCard={SpaceCard} useSpaceActions={useSpaceActions} />;
}
