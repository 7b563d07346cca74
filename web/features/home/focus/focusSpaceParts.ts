import type { ComponentType } from 'react';
import type { RelevanceTier } from '../../../data/ranking/spaceRanking';
import type { Space } from '../../../data/records';

/** What the focus page needs of a space card; the route element hands the spaces' own card in. */
export interface FocusSpaceCardProps {
  space: Space;
  relevanceTier?: RelevanceTier;
  onOpen: (spaceId: string) => void;
  onRename: (spaceId: string, title: string) => void;
  onDelete: (spaceId: string) => void;
}

/** The pieces of the spaces feature that the focus page shows, handed in by its route element. */
export interface FocusSpaceParts {
  SpaceCard: ComponentType<FocusSpaceCardProps>;
  /** Opens a space of the shown list: makes it the current one and goes to its page. */
  useSpaceActions: (spaces: readonly Space[]) => { handleOpenSpace: (spaceId: string) => void };
}
