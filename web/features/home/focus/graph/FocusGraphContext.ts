import { createContext } from 'react';

/** What the canvas hands its gap boxes: the switch to the list for a lens, when there is one. */
export interface FocusGraphContextValue {
  onViewListForLens?: (lens: string) => void;
}

export const FocusGraphContext = createContext<FocusGraphContextValue>({});
