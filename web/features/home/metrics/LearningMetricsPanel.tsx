import ArrowDropDown from '@mui/icons-material/ArrowDropDown';
import BoltOutlined from '@mui/icons-material/BoltOutlined';
import BookmarkBorder from '@mui/icons-material/BookmarkBorder';
import CalendarToday from '@mui/icons-material/CalendarToday';
import School from '@mui/icons-material/School';
import useMediaQuery from '@mui/material/useMediaQuery';
import { useEffect, useId, useMemo, useRef, useState, type ComponentType } from 'react';
import { useAppDispatch, useAppSelector } from '../../../data/hooks';
import { selectMetricsSummary, selectMetricsTrend, selectTodayMetrics } from '../userMetricsSlice';
import { getMetrics, metricsRequestFor } from './getMetrics';
import {
  defaultMetricsPeriod,
  metricsPeriods,
  periodDays,
  type MetricsPeriod,
} from './metricsPeriods';
import { sampleTrend } from './sampleTrend';
import { Sparkline } from './Sparkline';

/** Up to this width the cards do not fit side by side: their row scrolls sideways. */
export const metricsRowScrollsQuery = '(max-width: 768px)';

interface MetricCard {
  label: string;
  Icon: ComponentType<{ className?: string; 'aria-hidden'?: boolean | 'true' }>;
  value: string | number;
  period: string;
  series?: number[];
  color?: string;
}

/** The learning figures of today and of a chosen period, each of the period's with its trend line. */
export function LearningMetricsPanel({
  heldPeriod = null,
}: {
  /** The period whose figures the store already holds (the home's first load): not asked again. */
  heldPeriod?: MetricsPeriod | null;
} = {}) {
  const dispatch = useAppDispatch();
  const today = useAppSelector(selectTodayMetrics);
  const summary = useAppSelector(selectMetricsSummary);
  const trend = useAppSelector(selectMetricsTrend);
  const [period, setPeriod] = useState<MetricsPeriod>(defaultMetricsPeriod);
  // The period whose figures last arrived (or failed to); busy until it is the chosen one.
  const [settledPeriod, setSettledPeriod] = useState<MetricsPeriod | null>(heldPeriod);
  const held = useRef(heldPeriod);
  const busy = settledPeriod !== period;
  const [menuOpen, setMenuOpen] = useState(false);
  const menuId = useId();
  // A row that scrolls takes the keyboard's focus, so that the arrow keys can scroll it.
  const rowScrolls = useMediaQuery(metricsRowScrollsQuery);

  useEffect(() => {
    // One request for one set of figures: those the first load brought stand.
    if (held.current === period) return;
    held.current = null;
    let current = true;
    const request = dispatch(getMetrics(metricsRequestFor(periodDays(period))));
    void request.then(() => {
      if (current) setSettledPeriod(period);
    });
    return () => {
      current = false;
      request.abort();
    };
  }, [dispatch, period]);

  const series = useMemo(() => sampleTrend(trend, period), [trend, period]);
  const cards: MetricCard[] = [
    { label: 'Today', Icon: CalendarToday, value: today.resourcesSaved, period: 'today' },
    {
      label: 'Saved',
      Icon: BookmarkBorder,
      value: summary.totalResourcesSaved,
      period: `last ${period}`,
      series: series.saved,
      color: '#FF6B35',
    },
    {
      label: 'Learned',
      Icon: School,
      value: summary.totalInsightsLearned,
      period: `last ${period}`,
      series: series.learned,
      color: '#6366F1',
    },
    {
      label: 'Efficiency',
      Icon: BoltOutlined,
      value: `${summary.averageEfficiency}x`,
      period: `${period} avg`,
      series: series.efficiency,
      color: '#EC4899',
    },
  ];

  const showMenu = menuOpen && !busy;
  return (
    <div className="learning-metrics-panel">
      <div className="metrics-header">
        <h2 className="metrics-title">🎯 Learning Metrics</h2>
        <div className="time-period-selector">
          <button
            type="button"
            className={`time-period-dropdown${busy ? ' loading' : ''}`}
            aria-label={`Period: ${period}`}
            aria-expanded={showMenu}
            aria-controls={showMenu ? menuId : undefined}
            aria-disabled={busy || undefined}
            aria-busy={busy || undefined}
            onClick={() => {
              if (!busy) setMenuOpen((open) => !open);
            }}
          >
            <span>{period}</span>
            {!busy && <ArrowDropDown className="dropdown-arrow" aria-hidden="true" />}
          </button>
          {showMenu && (
            <div className="dropdown-menu" id={menuId}>
              {metricsPeriods.map(({ label }) => (
                <button
                  key={label}
                  type="button"
                  className={`dropdown-item${label === period ? ' active' : ''}`}
                  aria-pressed={label === period}
                  onClick={() => {
                    setPeriod(label);
                    setMenuOpen(false);
                  }}
                >
                  {label}
                </button>
              ))}
            </div>
          )}
        </div>
      </div>
      <div
        className="metrics-cards"
        role="region"
        aria-label="Learning figures"
        tabIndex={rowScrolls ? 0 : undefined}
      >
        {cards.map(({ label, Icon, value, period: periodText, series: values, color }) => (
          <div key={label} className="metric-card">
            <div className="metric-card-head">
              <Icon className="metric-icon" aria-hidden="true" />
              <span className="metric-label">{label}</span>
            </div>
            <div className="metric-value">{value}</div>
            <div className="metric-period">{periodText}</div>
            {values && values.length > 0 && color && (
              <Sparkline
                data={values}
                width={120}
                height={40}
                color={color}
                fillColor={color}
                strokeWidth={2.5}
                showDots
                animate
              />
            )}
          </div>
        ))}
      </div>
    </div>
  );
}
