import History from '@mui/icons-material/History';
import ShuffleRounded from '@mui/icons-material/ShuffleRounded';
import { useEffect, useMemo, useRef, useState } from 'react';
import { useLocation } from 'react-router';
import { getResourceTypeIcon } from '../../../data/links/resourceTypeIcon';
import type { RecentResource } from '../../../data/records';
import { resourceThunks } from '../../../data/resources/resourceThunks';
import {
  clearShuffledResources,
  selectIsShuffled,
  selectRecentResources,
  selectShuffledResources,
} from '../../../data/resources/resourceSlice';
import { clearCurrentSpace } from '../../../data/spaces/spacesSlice';
import { spaceThunks } from '../../../data/spaces/spaceThunks';
import { selectCurrentUser, useAppDispatch, useAppSelector } from '../../../data/hooks';
import { getMetrics, metricsRequestFor } from '../metrics/getMetrics';
import { LearningMetricsPanel } from '../metrics/LearningMetricsPanel';
import { defaultMetricsPeriod, periodDays, type MetricsPeriod } from '../metrics/metricsPeriods';
import { LoadingSpinner } from '../../../shared/components/LoadingSpinner';
import { StarterResourcePicker } from '../starter/StarterResourcePicker';
import { LearningRow } from './LearningRow';
import { durationText, learningProgress, learningRows, savedAgo, tagKind } from './learningList';

type ListRequest = { abort(): void };

/**
 * The home's one panel: the learning metrics and, below them, the ten most
 * recent resources (or a random selection of them), or the starter picker
 * for a user who has saved nothing yet.
 */
export function TodaysLearningPanel() {
  const dispatch = useAppDispatch();
  const user = useAppSelector(selectCurrentUser);
  const recent = useAppSelector(selectRecentResources);
  const shuffled = useAppSelector(selectShuffledResources);
  const isShuffled = useAppSelector(selectIsShuffled);
  const [loaded, setLoaded] = useState(false);
  const [heldPeriod, setHeldPeriod] = useState<MetricsPeriod | null>(null);
  const [recentBusy, setRecentBusy] = useState(false);
  const [shuffleBusy, setShuffleBusy] = useState(false);
  const listRequest = useRef<ListRequest | null>(null);
  const mounted = useRef(true);
  const userId = user?.id;

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      listRequest.current?.abort();
    };
  }, []);

  // The load of each visit, and again whenever home is chosen anew while it
  // shows (a new history entry): what was saved meanwhile appears. Leaving
  // before it ends drops its answers.
  const { key: visit } = useLocation();
  const shuffleFirst = useRef(isShuffled);
  useEffect(() => {
    if (!userId) return;
    let current = true;
    const spaces = dispatch(spaceThunks.getAllSearchableSpaces({ userId, viewMode: 'search' }));
    const list = dispatch(
      resourceThunks.getRecentResources({ limit: 10, shuffle: shuffleFirst.current }),
    );
    const metrics = dispatch(getMetrics(metricsRequestFor(periodDays(defaultMetricsPeriod))));
    const requests = [spaces, list, metrics];
    void Promise.allSettled(requests).then(async () => {
      if (!current) return;
      // The metrics panel shows the figures of this load rather than asking again.
      const figures = await metrics;
      if (!current) return;
      setHeldPeriod(getMetrics.fulfilled.match(figures) ? defaultMetricsPeriod : null);
      setLoaded(true);
      dispatch(clearCurrentSpace());
    });
    return () => {
      current = false;
      for (const request of requests) request.abort();
    };
  }, [userId, visit, dispatch]);

  const showList = async (shuffle: boolean) => {
    const setBusy = shuffle ? setShuffleBusy : setRecentBusy;
    // The later choice wins: the list asked for before it is given up.
    listRequest.current?.abort();
    setBusy(true);
    dispatch(clearShuffledResources());
    const request = dispatch(resourceThunks.getRecentResources({ limit: 10, shuffle }));
    listRequest.current = request;
    await request;
    if (listRequest.current === request) listRequest.current = null;
    if (mounted.current) setBusy(false);
  };

  const rows = useMemo(() => learningRows(recent, shuffled), [recent, shuffled]);

  // Until the first load has ended (and before the profile is known) the
  // panel says that it is loading, over the background.
  if (!loaded) return <LoadingSpinner label="Loading your learning" />;
  return (
    <div className="game-leaderboard">
      <div className="game-leaderboard-metrics-wrap">
        <LearningMetricsPanel heldPeriod={heldPeriod} />
      </div>
      {recent.length === 0 ? (
        <StarterResourcePicker />
      ) : (
        <div className="leaderboard-columns">
          <section className="leaderboard-column learning-theme" aria-labelledby="learning-title">
            <div className="learning-header">
              <div className="learning-title-section">
                <h2 className="learning-title" id="learning-title">
                  🕐 What to learn next
                </h2>
              </div>
              <div className="learning-buttons">
                <button
                  type="button"
                  className="ai-shuffle-button recent-button"
                  aria-label="Recent"
                  disabled={recentBusy}
                  onClick={() => void showList(false)}
                >
                  <History className="history-icon" aria-hidden="true" />
                  <span className="button-text">Recent</span>
                </button>
                <button
                  type="button"
                  className={`ai-shuffle-button shuffle-button${shuffleBusy ? ' is-shuffling' : ''}`}
                  aria-label="Shuffle"
                  disabled={shuffleBusy}
                  onClick={() => void showList(true)}
                >
                  <ShuffleRounded className="shuffle-icon" aria-hidden="true" />
                  <span className="button-text">{shuffleBusy ? 'Shuffling...' : 'Shuffle'}</span>
                </button>
              </div>
            </div>
            <div className="column-content">
              {rows.map((resource, index) => (
                <HomeRow key={resource.id} resource={resource} position={index} />
              ))}
            </div>
          </section>
        </div>
      )}
    </div>
  );
}

function HomeRow({ resource, position }: { resource: RecentResource; position: number }) {
  const tag = resource.resourceType
    ? { kind: tagKind(resource), icon: getResourceTypeIcon(resource.resourceType, resource.link) }
    : null;
  return (
    <LearningRow
      to={`/open-space/${encodeURIComponent(resource.spaceId)}/${encodeURIComponent(resource.id)}`}
      rank={position + 1}
      delay={0.1 * position}
      title={resource.title}
      tag={tag}
      date={savedAgo(resource)}
      duration={durationText(resource.duration)}
      progress={learningProgress(resource.learningCounts)}
    />
  );
}
