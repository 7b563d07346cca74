import { useId } from 'react';
import { chevronPath, sparklineGeometry } from './sparklineGeometry';

export interface SparklineProps {
  data: readonly number[];
  width?: number;
  height?: number;
  color: string;
  fillColor?: string;
  strokeWidth?: number;
  showDots?: boolean;
  animate?: boolean;
}

/** A small trend line over a soft area, with a dot on every value and a chevron at the end. */
export function Sparkline({
  data,
  width = 120,
  height = 40,
  color,
  fillColor = color,
  strokeWidth = 2,
  showDots = false,
  animate = false,
}: SparklineProps) {
  const gradientId = `sparkline-fill-${useId().replace(/[^A-Za-z0-9_-]/g, '')}`;
  const { points, line, area, chevron } = sparklineGeometry(data, width, height);
  if (points.length === 0) return null;
  const last = points.length - 1;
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
        {chevron && (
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
        )}
      </svg>
    </div>
  );
}
