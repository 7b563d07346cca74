import {
  createSlice,
  type PayloadAction,
  type ThunkAction,
  type UnknownAction,
} from '@reduxjs/toolkit';
import toast from 'react-hot-toast';
import type {
  AddLinksResult,
  AnalysisProgressEvent,
  AutoAnalyzeState,
  AutoAnalyzeStatus,
} from '../records';
import { analysisProgressClient, type SubscribeToProgress } from './analysisProgressClient';

export interface AutoAnalyzeSliceState {
  /** Resource id to its state in the automatic analysis; absent ids were never queued. */
  statusMap: Record<string, AutoAnalyzeStatus>;
}

export const initialAutoAnalyzeState: AutoAnalyzeSliceState = { statusMap: {} };

const autoAnalyzeSlice = createSlice({
  name: 'autoAnalyze',
  initialState: initialAutoAnalyzeState,
  reducers: {
    markPending(state, action: PayloadAction<string[]>) {
      for (const id of action.payload) state.statusMap[id] = { status: 'pending', progress: 0 };
    },
    updateStatus(
      state,
      action: PayloadAction<{ resourceId: string; status: AutoAnalyzeState; progress: number }>,
    ) {
      const { resourceId, status, progress } = action.payload;
      state.statusMap[resourceId] = { status, progress };
    },
    markQuotaSkipped(state, action: PayloadAction<string[]>) {
      for (const id of action.payload)
        state.statusMap[id] = { status: 'quota_skipped', progress: 0 };
    },
  },
});

export const autoAnalyzeReducer = autoAnalyzeSlice.reducer;
export const autoAnalyzeActions = autoAnalyzeSlice.actions;
export const { markPending, updateStatus, markQuotaSkipped } = autoAnalyzeSlice.actions;

type WithAutoAnalyze = { autoAnalyze: AutoAnalyzeSliceState };

export const selectAutoAnalyzeStatusMap = (state: WithAutoAnalyze) => state.autoAnalyze.statusMap;
export const selectAutoAnalyzeStatus = (
  state: WithAutoAnalyze,
  resourceId: string,
): AutoAnalyzeStatus | undefined => state.autoAnalyze.statusMap[resourceId];

/** How many progress streams one batch keeps open at a time. */
export const maxOpenStreams = 5;
export const dailyLimitToastMs = 9000;

/** The notice for links that the daily analysis limit left out. */
export function dailyLimitNotice(count: number): string {
  return `Daily auto-analyze limit reached for ${count} link${count === 1 ? '' : 's'}. Open each with Deep Dive when you're ready to analyze.`;
}

export interface AutoAnalysisVerdict {
  accepted: string[];
  skipped: string[];
  skippedByLimit: number;
}

/** What an add-links answer says about automatic analysis; absent fields count as none. */
export function readAutoAnalysisVerdict(
  result: Partial<AddLinksResult> | null | undefined,
): AutoAnalysisVerdict {
  const accepted = Array.isArray(result?.autoAnalyzeIds) ? result.autoAnalyzeIds : [];
  const skipped = Array.isArray(result?.autoAnalyzeSkippedResourceIds)
    ? result.autoAnalyzeSkippedResourceIds
    : [];
  const count = result?.autoAnalyzeSkippedDueToQuota;
  return { accepted, skipped, skippedByLimit: typeof count === 'number' ? count : skipped.length };
}

type AutoAnalyzeThunk<R> = ThunkAction<R, unknown, unknown, UnknownAction>;

export interface RunAutoAnalysisOptions {
  /** The stream opener; the page's progress client unless a caller brings its own. */
  subscribe?: SubscribeToProgress;
}

/**
 * Follows the analysis of each resource on its progress stream, at most
 * five streams at a time, in the given order. The returned promise settles
 * once every resource has ended (analysed or failed).
 */
export function runAutoAnalysis(
  resourceIds: string[],
  options: RunAutoAnalysisOptions = {},
): AutoAnalyzeThunk<Promise<void>> {
  return (dispatch) => {
    if (resourceIds.length === 0) return Promise.resolve();
    const subscribe: SubscribeToProgress =
      options.subscribe ??
      ((id, onEvent, extra) => analysisProgressClient.subscribeToProgress(id, onEvent, extra));

    dispatch(markPending(resourceIds));
    const queue = [...resourceIds];
    let open = 0;
    let ended = 0;

    return new Promise<void>((allEnded) => {
      const start = (resourceId: string) => {
        let released = false;
        const end = (status: AutoAnalyzeState, progress: number) => {
          if (released) return;
          released = true;
          dispatch(updateStatus({ resourceId, status, progress }));
          open -= 1;
          ended += 1;
          if (ended === resourceIds.length) allEnded();
          else fill();
        };

        const onEvent = (event: AnalysisProgressEvent) => {
          if (released) return;
          if (event.status === 'failed') {
            end('failed', 0);
          } else if (event.status === 'completed' && event.hasFollowUp !== true) {
            end('analyzed', 100);
          } else {
            dispatch(
              updateStatus({ resourceId, status: 'analyzing', progress: event.percent ?? 0 }),
            );
          }
        };
        // A stream that drops after it opened brings no final message: the
        // resource has failed, and its place goes to the next one.
        const onDrop = () => end('failed', 0);

        let opening: Promise<unknown>;
        try {
          opening = subscribe(resourceId, onEvent, { onDrop });
        } catch {
          end('failed', 0);
          return;
        }
        opening.catch(() => end('failed', 0));
      };

      const fill = () => {
        while (open < maxOpenStreams && queue.length > 0) {
          open += 1;
          start(queue.shift()!);
        }
      };

      fill();
    });
  };
}

/**
 * Acts on an add-links answer: marks the links the daily limit left out,
 * follows the accepted ones, and tells the user about the left-out ones.
 */
export function startAutoAnalysis(
  result: Partial<AddLinksResult> | null | undefined,
  options: RunAutoAnalysisOptions = {},
): AutoAnalyzeThunk<void> {
  return (dispatch) => {
    const { accepted, skipped, skippedByLimit } = readAutoAnalysisVerdict(result);
    if (skipped.length > 0) dispatch(markQuotaSkipped(skipped));
    if (accepted.length > 0) void dispatch(runAutoAnalysis(accepted, options));
    if (skippedByLimit > 0)
      toast(dailyLimitNotice(skippedByLimit), { duration: dailyLimitToastMs });
  };
}
