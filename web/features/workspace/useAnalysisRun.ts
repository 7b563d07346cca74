import { useCallback, useEffect, useRef, useState } from 'react';
import { flushSync } from 'react-dom';
import toast from 'react-hot-toast';
import { useAppDispatch } from '../../data/hooks';
import { analysisProgressClient } from '../../data/analysis/analysisProgressClient';
import type { ViewType } from '../../data/analysis/views';
import type {
  AnalysisProgressEvent,
  InsightAnalysis,
  QuestionAnalysis,
  Space,
} from '../../data/records';
import {
  clearAllAnalyses,
  setCurrentAnalysis,
  setCurrentQuestionAnalysis,
} from '../../data/resources/resourceSlice';
import { spaceThunks } from '../../data/spaces/spaceThunks';

export interface AnalysisState {
  isAnalyzing: boolean;
  progress: number;
  phase: string;
}

export const initialAnalysisState: AnalysisState = {
  isAnalyzing: false,
  progress: 0,
  phase: 'extraction',
};

export const analysisStartFailureText = 'Failed to analyze space content. Please try again.';

/** How long a finished or failed run keeps its status before the workspace is idle again. */
export const settleDelayMs = 1000;

const capitalised = (text: string) => text.charAt(0).toUpperCase() + text.slice(1);

/** The success toast of a completed result, or null when that type announces nothing. */
function completedToast(type: string, event: AnalysisProgressEvent): string | null {
  const message = typeof event.message === 'string' && event.message ? event.message : null;
  switch (type) {
    case 'signal':
      return message ?? 'Insight analysis loaded!';
    case 'causal':
      return message ?? 'Causal analysis loaded!';
    case 'question':
      return message ?? 'Question analysis loaded!';
    case 'memory':
      return event.hasFollowUp === true ? (message ?? 'Memory analysis completed!') : null;
    default:
      return 'Analysis completed!';
  }
}

const loadingToasts: Record<string, (type: string) => string> = {
  extraction: (type) => `Extracting content for ${type} analysis...`,
  analysis: (type) => `Analyzing content for ${type} graph...`,
  visualization: (type) => `Preparing ${type} visualization...`,
};

export interface AnalysisRunInputs {
  space: Space | null;
  resourceId: string | undefined;
  viewType: ViewType;
  /** The share token of a public space's page, with which its stream is asked for. */
  accessToken?: string;
}

/**
 * Starts the open resource's analysis whenever the map view is shown and
 * follows it on the progress stream: the stream is opened first, then the
 * analysis is asked for; every message updates the state, raises its toast
 * and stores finished results. Nothing that arrives after the workspace went
 * away changes anything.
 */
export function useAnalysisRun({ space, resourceId, viewType, accessToken }: AnalysisRunInputs) {
  const dispatch = useAppDispatch();
  const [analysisState, setAnalysisState] = useState<AnalysisState>(initialAnalysisState);
  // Counts the learning-memory results of this workspace's runs: a resource's
  // first run creates its memory sections, which the workspace then reads.
  const [memoryRevision, setMemoryRevision] = useState(0);
  const inFlight = useRef(false);
  const isAnalyzingRef = useRef(false);
  const alive = useRef(true);
  const closeStream = useRef<(() => void) | null>(null);
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());
  /** The resource whose analysis this workspace started last. */
  const startedRun = useRef<string | null>(null);

  useEffect(() => {
    isAnalyzingRef.current = analysisState.isAnalyzing;
  }, [analysisState.isAnalyzing]);

  const later = useCallback((action: () => void) => {
    const timer = setTimeout(() => {
      timers.current.delete(timer);
      if (alive.current) action();
    }, settleDelayMs);
    timers.current.add(timer);
  }, []);

  /** Dispatches from a microtask with the resulting render flushed at once. */
  const clearAnalysesNow = useCallback(
    () =>
      new Promise<void>((resolve) => {
        queueMicrotask(() => {
          if (alive.current) flushSync(() => dispatch(clearAllAnalyses()));
          resolve();
        });
      }),
    [dispatch],
  );

  const settle = useCallback(() => {
    setAnalysisState((state) => ({ ...state, isAnalyzing: false }));
    inFlight.current = false;
  }, []);

  const handleProgressEvent = useCallback(
    (event: AnalysisProgressEvent) => {
      if (!alive.current) return;
      const type = typeof event.type === 'string' && event.type ? event.type : 'signal';
      const status = String(event.status);
      const followUp = event.hasFollowUp === true;
      setAnalysisState({
        isAnalyzing: !(status === 'completed' && !followUp),
        progress: typeof event.percent === 'number' ? event.percent : 0,
        phase: status,
      });
      const loading = loadingToasts[status];
      if (loading) {
        toast.loading(loading(type));
        return;
      }
      if (status === 'completed') {
        if (type === 'memory') setMemoryRevision((revision) => revision + 1);
        if (event.analysisResult !== undefined && event.analysisResult !== null) {
          if (type === 'signal')
            dispatch(setCurrentAnalysis(event.analysisResult as InsightAnalysis));
          else if (type === 'question')
            dispatch(setCurrentQuestionAnalysis(event.analysisResult as QuestionAnalysis));
          const text = completedToast(type, event);
          if (text) toast.success(text);
        }
        if (followUp) inFlight.current = false;
        else later(() => (inFlight.current = false));
        return;
      }
      if (status === 'failed') {
        toast.error(
          `${capitalised(type)} analysis failed: ${String(event.error ?? '')}. Please try again.`,
        );
        if (type === 'signal') dispatch(setCurrentAnalysis(null));
        else if (type === 'question') dispatch(setCurrentQuestionAnalysis(null));
        later(settle);
      }
    },
    [dispatch, later, settle],
  );

  const spaceId = space?.id;
  const hasResources = (space?.resources?.length ?? 0) > 0 || (space?.resourceCount ?? 0) > 0;

  /** One attempt; answers the resource whose start it made, if it made one. */
  const attempt = useCallback(async (): Promise<string | null> => {
    if (!spaceId || !resourceId) return null;
    if (viewType !== 'mindmap') return null;
    if (!hasResources) return null;
    if (inFlight.current) return null;
    inFlight.current = true;
    const startedFor = resourceId;
    if (isAnalyzingRef.current) return null;

    startedRun.current = startedFor;
    setAnalysisState((state) => ({ ...state, isAnalyzing: true }));
    await clearAnalysesNow();
    if (!alive.current) return null;
    try {
      const close = await analysisProgressClient.subscribeToProgress(
        startedFor,
        handleProgressEvent,
        accessToken ? { accessToken } : undefined,
      );
      if (!alive.current) {
        close();
        return null;
      }
      closeStream.current?.();
      closeStream.current = close;
      await dispatch(
        spaceThunks.analyzeSpace({ spaceId, resourceId: startedFor, forceUpdate: false }),
      ).unwrap();
      inFlight.current = false;
      return startedFor;
    } catch {
      if (!alive.current) return null;
      // A start that failed brings no messages: its stream has nothing to wait for.
      closeStream.current?.();
      closeStream.current = null;
      toast.error(analysisStartFailureText);
      setAnalysisState((state) => ({ ...state, isAnalyzing: false }));
      await clearAnalysesNow();
      inFlight.current = false;
      return null;
    }
  }, [
    spaceId,
    resourceId,
    viewType,
    hasResources,
    accessToken,
    clearAnalysesNow,
    handleProgressEvent,
    dispatch,
  ]);

  const resources = space?.resources;
  const resourceCount = space?.resourceCount;
  const lastEntry = useRef<{ viewType: ViewType; resourceId: string | undefined } | null>(null);
  useEffect(() => {
    // Entering the map view, or another resource, is always an attempt. A
    // change of the space's list alone is one only until this workspace has
    // started the resource's analysis: results change the list (learning
    // counts), and must not start the next run by themselves.
    const entry = lastEntry.current;
    const entered = !entry || entry.viewType !== viewType || entry.resourceId !== resourceId;
    lastEntry.current = { viewType, resourceId };
    if (!entered && startedRun.current === resourceId) return;
    void attempt();
  }, [attempt, viewType, resourceId, resources, resourceCount]);

  useEffect(() => {
    alive.current = true;
    const pending = timers.current;
    return () => {
      alive.current = false;
      closeStream.current?.();
      closeStream.current = null;
      for (const timer of pending) clearTimeout(timer);
      pending.clear();
    };
  }, []);

  /** After the preview moved to another resource: the analysis starts over from extraction. */
  const resetPhase = useCallback(() => {
    void clearAnalysesNow();
    setAnalysisState((state) => ({ ...state, phase: 'extraction' }));
  }, [clearAnalysesNow]);

  return { analysisState, resetPhase, memoryRevision };
}
