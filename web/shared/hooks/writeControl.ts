/**
 * The one rule for a control that starts a write: it takes a press only
 * while nothing it started is under way, and stays disabled until its write
 * has ended and the navigation that write started has arrived. A second
 * press on a slow answer, or on a screen still on its way, would otherwise
 * make a second change.
 */

export interface WriteControlState {
  /** The write started by the last accepted press has not ended yet. */
  writing: boolean;
  /** A navigation that write started has not arrived yet. */
  leaving: boolean;
}

export type WriteControlEvent =
  /** The control was pressed. */
  | 'press'
  /** The write asked the router to move. */
  | 'navigate'
  /** The write ended, well or not. */
  | 'ended'
  /** The router's location changed: a navigation the write started has arrived. */
  | 'arrived';

export const writeControlIdle: WriteControlState = { writing: false, leaving: false };

export const writeControlBusy = (state: WriteControlState): boolean =>
  state.writing || state.leaving;

/** The next state after an event, and whether a press is taken. */
export function writeControlStep(
  state: WriteControlState,
  event: WriteControlEvent,
): { state: WriteControlState; accepted: boolean } {
  switch (event) {
    case 'press':
      return writeControlBusy(state)
        ? { state, accepted: false }
        : { state: { writing: true, leaving: false }, accepted: true };
    case 'navigate':
      return { state: state.writing ? { ...state, leaving: true } : state, accepted: false };
    case 'ended':
      return { state: { ...state, writing: false }, accepted: false };
    case 'arrived':
      return { state: { ...state, leaving: false }, accepted: false };
  }
}
