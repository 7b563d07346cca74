import { useEffect, useId, useRef, type RefObject } from 'react';
import {
  canAnimate,
  holdAnimations,
  onTicks,
  startOnTicks,
  starStep,
  watchMotionHeld,
} from '../motion';
import { chevronPath, sparklineGeometry } from './sparklineGeometry';

export interface SparklineProps {
  data?: readonly number[] | null;
  width?: number;
  height?: number;
  color?: string;
  fillColor?: string;
  strokeWidth?: number;
  showDots?: boolean;
  animate?: boolean;
}

const noData: readonly number[] = [];

/** Half the width and height of the box the chevron is drawn in, around its point. */
const chevronReach = { x: 4, y: 13 };

/** Every 2 s between opacity 0.6 and 1, rising 1 px at the middle. */
const chevronPulse: Keyframe[] = [
  { opacity: 0.6, transform: 'translateY(0)', easing: 'ease-in-out' },
  { opacity: 1, transform: 'translateY(-1px)', easing: 'ease-in-out' },
  { opacity: 0.6, transform: 'translateY(0)' },
];
const chevronPulsePeriod = 2000;

/**
 * Pulses the chevron in `box` on the page's star clock, so its steps come
 * in the frames the background draws anyway; held still at its rest while
 * the page is hidden or the user asks for reduced motion.
 */
function useChevronPulse(box: RefObject<SVGSVGElement | null>, shown: boolean) {
  useEffect(() => {
    const element = box.current;
    if (!shown || !element || !canAnimate(element)) return;
    const pulse = element.animate(chevronPulse, {
      ...onTicks(chevronPulsePeriod, starStep),
      iterations: Infinity,
    });
    startOnTicks(pulse, 0, starStep);
    const stopWatching = watchMotionHeld((held) => {
      holdAnimations([pulse], held, starStep);
      if (held) pulse.currentTime = 0;
    });
    return () => {
      stopWatching();
      pulse.cancel();
    };
  }, [box, shown]);
}

/** A small trend line over a soft area, with a dot on every value and a chevron at the end. */
export function Sparkline({
  data,
  width = 100,
  height = 40,
  color = 'rgba(26, 26, 46, 0.6)',
  fillColor = 'rgba(26, 26, 46, 0.1)',
  strokeWidth = 2,
  showDots = true,
  animate = true,
}: SparklineProps) {
  const gradientId = `sparkline-fill-${useId().replace(/[^A-Za-z0-9_-]/g, '')}`;
  const { points, line, area, chevron } = sparklineGeometry(data ?? noData, width, height);
  const chevronRef = useRef<SVGSVGElement>(null);
  useChevronPulse(chevronRef, chevron !== null);
  if (points.length === 0) return null;
  const last = points.length - 1;
  const anchor = points[last]!;
  return (
    <div className="sparkline-container">
      <svg
        className="sparkline-svg"
        width={width}
        height={height}
        viewBox={`0 0 ${width} ${height}`}
        aria-hidden="true"
        focusable="false"
      >
        <defs>
          <linearGradient id={gradientId} x1="0" y1="0" x2="0" y2="1">
            <stop offset="0%" stopColor={fillColor} stopOpacity={0.5} />
            <stop offset="100%" stopColor={fillColor} stopOpacity={0.05} />
          </linearGradient>
        </defs>
        <path
          className={animate ? 'sparkline-fill-animated' : undefined}
          d={area}
          fill={`url(#${gradientId})`}
          stroke="none"
        />
        <path
          className={animate ? 'sparkline-path-animated' : undefined}
          d={line}
          fill="none"
          stroke={color}
          strokeWidth={strokeWidth}
          strokeLinecap="round"
          strokeLinejoin="round"
        />
        {showDots &&
          points.map((point, i) => (
            <circle
              key={i}
              className={animate ? 'sparkline-dot-animated' : undefined}
              style={animate ? { animationDelay: `${50 * i}ms` } : undefined}
              cx={point.x}
              cy={point.y}
              r={i === last ? 3 : 2}
              fill={i === last ? color : '#ffffff'}
              stroke={color}
              strokeWidth={1}
            />
          ))}
      </svg>
      {chevron && (
        // Its own box over the line, placed in the line's units, so that its
        // pulse is the compositor's alone and never repaints the line.
        <svg
          ref={chevronRef}
          className="sparkline-chevron"
          viewBox={`${anchor.x - chevronReach.x} ${anchor.y - chevronReach.y} ${2 * chevronReach.x} ${2 * chevronReach.y}`}
          style={{
            left: `${((anchor.x - chevronReach.x) / width) * 100}%`,
            top: `${((anchor.y - chevronReach.y) / height) * 100}%`,
            width: `${((2 * chevronReach.x) / width) * 100}%`,
            height: `${((2 * chevronReach.y) / height) * 100}%`,
          }}
          aria-hidden="true"
          focusable="false"
        >
          <g className="trend-arrow" data-direction={chevron.direction} opacity={0.8}>
            <path
              d={chevronPath(chevron)}
              fill="none"
              stroke={chevron.color}
              strokeWidth={1.5}
              strokeLinecap="round"
              strokeLinejoin="round"
            />
          </g>
        </svg>
      )}
    </div>
  );
}
