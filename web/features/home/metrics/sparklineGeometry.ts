/** The margin kept free on every side of a sparkline, in view-box units. */
export const sparklineMargin = 4;

export interface SparklinePoint {
  x: number;
  y: number;
}

export interface SparklineChevron {
  direction: 'up' | 'down';
  /** Three points: the left end, the tip and the right end. */
  points: [SparklinePoint, SparklinePoint, SparklinePoint];
  color: string;
}

export interface SparklineGeometry {
  points: SparklinePoint[];
  /** The line: a move to the first point, then one cubic segment to each next point. */
  line: string;
  /** The line closed down to the bottom of the inner area. */
  area: string;
  /** Beside the last point, when there are two or more values. */
  chevron: SparklineChevron | null;
}

const rising = '#10b981';
const falling = '#ef4444';

const pair = ({ x, y }: SparklinePoint) => `${x},${y}`;

/**
 * Where a sparkline of `data` lies in a `width` × `height` view box: the
 * scale always holds 0 (from the smaller of the values and 0 to the larger),
 * each segment leaves and reaches its points level, and a chevron beside
 * the last point tells whether it rose from the one before.
 */
export function sparklineGeometry(
  data: readonly number[],
  width: number,
  height: number,
): SparklineGeometry {
  const n = data.length;
  if (n === 0) return { points: [], line: '', area: '', chevron: null };
  const w = width - 2 * sparklineMargin;
  const h = height - 2 * sparklineMargin;
  const min = Math.min(...data, 0);
  const max = Math.max(...data, 0);
  const range = max - min || 1;
  const steps = n === 1 ? 1 : n - 1;
  const points = data.map((value, i) => ({
    x: sparklineMargin + (i / steps) * w,
    y: sparklineMargin + h - ((value - min) / range) * h,
  }));

  const first = points[0]!;
  const last = points[n - 1]!;
  let line = `M${pair(first)}`;
  for (let i = 1; i < n; i += 1) {
    const from = points[i - 1]!;
    const to = points[i]!;
    const dx = to.x - from.x;
    line += ` C${pair({ x: from.x + dx / 3, y: from.y })} ${pair({ x: from.x + (2 * dx) / 3, y: to.y })} ${pair(to)}`;
  }
  const bottom = height - sparklineMargin;
  const area = `${line} L${pair({ x: last.x, y: bottom })} L${pair({ x: first.x, y: bottom })} Z`;

  let chevron: SparklineChevron | null = null;
  if (n >= 2) {
    const { x, y } = last;
    chevron =
      data[n - 1]! > data[n - 2]!
        ? {
            direction: 'up',
            points: [
              { x: x - 3, y: y - 8 },
              { x, y: y - 12 },
              { x: x + 3, y: y - 8 },
            ],
            color: rising,
          }
        : {
            direction: 'down',
            points: [
              { x: x - 3, y: y + 8 },
              { x, y: y + 12 },
              { x: x + 3, y: y + 8 },
            ],
            color: falling,
          };
  }
  return { points, line, area, chevron };
}

export const chevronPath = (chevron: SparklineChevron) =>
  `M${pair(chevron.points[0])} L${pair(chevron.points[1])} L${pair(chevron.points[2])}`;
