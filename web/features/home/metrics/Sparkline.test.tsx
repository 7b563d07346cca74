import { render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { Sparkline } from './Sparkline';
import { sparklineGeometry } from './sparklineGeometry';

describe('sparklineGeometry', () => {
  // A 120 × 40 box: the inner area runs from 4 to 116 across and 4 to 36 down.
  it.each<[string, number[], { x: number; y: number }[]]>([
    [
      'all zeros lie flat on the bottom of the inner area',
      [0, 0, 0],
      [
        { x: 4, y: 36 },
        { x: 60, y: 36 },
        { x: 116, y: 36 },
      ],
    ],
    ['a single value sits at the left margin', [5], [{ x: 4, y: 4 }]],
    [
      'negative values keep 0 at the top of the scale',
      [-2, -4, 0],
      [
        { x: 4, y: 20 },
        { x: 60, y: 36 },
        { x: 116, y: 4 },
      ],
    ],
    [
      'positive values rise from 0 at the bottom',
      [1, 4, 2, 0],
      [
        { x: 4, y: 28 },
        { x: 4 + 112 / 3, y: 4 },
        { x: 4 + 224 / 3, y: 20 },
        { x: 116, y: 36 },
      ],
    ],
  ])('%s', (_name, data, points) => {
    const geometry = sparklineGeometry(data, 120, 40);
    expect(geometry.points).toHaveLength(points.length);
    geometry.points.forEach((point, i) => {
      expect(point.x).toBeCloseTo(points[i]!.x, 9);
      expect(point.y).toBeCloseTo(points[i]!.y, 9);
    });
  });

  it('joins the points with level-tangent cubic segments and closes the area at the bottom', () => {
    const { line, area } = sparklineGeometry([0, 8], 20, 16);
    // Inner area 12 × 8: the points are (4,12) and (16,4).
    expect(line).toBe('M4,12 C8,12 12,4 16,4');
    expect(area).toBe('M4,12 C8,12 12,4 16,4 L16,12 L4,12 Z');
  });

  it.each<[string, number[], 'up' | 'down' | null, string | null]>([
    ['a rise at the end points up in green', [1, 3], 'up', '#10b981'],
    ['a fall at the end points down in red', [3, 1], 'down', '#ef4444'],
    ['an equal last value points down', [2, 2], 'down', '#ef4444'],
    ['only the last two values count', [9, 1, 2], 'up', '#10b981'],
    ['a single value has no chevron', [4], null, null],
  ])('%s', (_name, data, direction, color) => {
    const { chevron, points } = sparklineGeometry(data, 120, 40);
    expect(chevron?.direction ?? null).toBe(direction);
    expect(chevron?.color ?? null).toBe(color);
    if (!chevron) return;
    const { x, y } = points[points.length - 1]!;
    const sign = direction === 'up' ? -1 : 1;
    expect(chevron.points).toEqual([
      { x: x - 3, y: y + sign * 8 },
      { x, y: y + sign * 12 },
      { x: x + 3, y: y + sign * 8 },
    ]);
  });

  it('draws nothing for no values', () => {
    expect(sparklineGeometry([], 120, 40)).toEqual({
      points: [],
      line: '',
      area: '',
      chevron: null,
    });
  });
});

describe('Sparkline', () => {
  it('gives every sparkline a gradient of its own and fills its area with it', () => {
    const { container } = render(
      <>
        <Sparkline data={[1, 2]} color="#FF6B35" />
        <Sparkline data={[2, 1]} color="#6366F1" />
      </>,
    );
    const gradients = [...container.querySelectorAll('linearGradient')];
    expect(gradients).toHaveLength(2);
    expect(gradients[0]!.id).not.toBe(gradients[1]!.id);
    const areas = [...container.querySelectorAll('path[fill^="url("]')];
    expect(areas.map((area) => area.getAttribute('fill'))).toEqual(
      gradients.map((gradient) => `url(#${gradient.id})`),
    );
    const stops = gradients[0]!.querySelectorAll('stop');
    expect([...stops].map((stop) => stop.getAttribute('stop-opacity'))).toEqual(['0.5', '0.05']);
  });

  it('draws white dots with a coloured larger last one, popping in one after another', () => {
    const { container } = render(
      <Sparkline data={[1, 3, 2]} width={120} color="#EC4899" strokeWidth={2.5} showDots animate />,
    );
    const svg = container.querySelector('.sparkline-container > svg.sparkline-svg');
    expect(svg).toHaveAttribute('viewBox', '0 0 120 40');
    const dots = [...container.querySelectorAll('circle')];
    expect(dots.map((dot) => [dot.getAttribute('r'), dot.getAttribute('fill')])).toEqual([
      ['2', '#ffffff'],
      ['2', '#ffffff'],
      ['3', '#EC4899'],
    ]);
    expect(dots.map((dot) => (dot as SVGElement).style.animationDelay)).toEqual([
      '0ms',
      '50ms',
      '100ms',
    ]);
    expect(dots.every((dot) => dot.classList.contains('sparkline-dot-animated'))).toBe(true);
    expect(container.querySelector('.sparkline-path-animated')).toHaveAttribute(
      'stroke-width',
      '2.5',
    );
    expect(container.querySelector('.sparkline-fill-animated')).not.toBeNull();
    expect(container.querySelector('.trend-arrow')).toHaveAttribute('data-direction', 'down');
  });

  it('draws with its own defaults: 100 × 40, dark line and area, dots and animation on', () => {
    const { container } = render(<Sparkline data={[1, 3]} />);
    expect(container.querySelector('svg.sparkline-svg')).toHaveAttribute('viewBox', '0 0 100 40');
    const line = container.querySelector('.sparkline-path-animated');
    expect(line).toHaveAttribute('stroke', 'rgba(26, 26, 46, 0.6)');
    expect(line).toHaveAttribute('stroke-width', '2');
    const stops = [...container.querySelectorAll('stop')];
    expect(stops.map((stop) => stop.getAttribute('stop-color'))).toEqual([
      'rgba(26, 26, 46, 0.1)',
      'rgba(26, 26, 46, 0.1)',
    ]);
    expect(container.querySelector('.sparkline-fill-animated')).not.toBeNull();
    const dots = [...container.querySelectorAll('circle')];
    expect(dots).toHaveLength(2);
    expect(dots.every((dot) => dot.classList.contains('sparkline-dot-animated'))).toBe(true);
  });

  it.each([
    ['absent', undefined],
    ['empty', []],
  ])('renders nothing when the data is %s', (_, data) => {
    const { container } = render(<Sparkline data={data} />);
    expect(container).toBeEmptyDOMElement();
  });

  it('leaves out the dots and the animation classes when told to', () => {
    const { container } = render(
      <Sparkline data={[1, 3]} color="#FF6B35" showDots={false} animate={false} />,
    );
    expect(container.querySelectorAll('circle')).toHaveLength(0);
    expect(container.querySelector('[class*="animated"]')).toBeNull();
  });

  it('puts the chevron in a box of its own right over the last point', () => {
    const { container } = render(<Sparkline data={[1, 3]} width={120} height={40} />);
    const box = container.querySelector<SVGSVGElement>(
      '.sparkline-container > svg.sparkline-chevron',
    )!;
    // The last point is at (116, 4): the box runs from 112 to 120 across and -9 to 17 down.
    expect(box).toHaveAttribute('viewBox', '112 -9 8 26');
    expect(box.style.left).toBe(`${(112 / 120) * 100}%`);
    expect(box.style.top).toBe(`${(-9 / 40) * 100}%`);
    expect(box.querySelector('.trend-arrow')).toHaveAttribute('data-direction', 'up');
  });

  describe('the chevron pulse', () => {
    afterEach(() => {
      Reflect.deleteProperty(Element.prototype, 'animate');
      vi.unstubAllGlobals();
    });

    /** Element.animate as a recorder; the reduced-motion preference as given. */
    function install(reduced: boolean) {
      const made: { options: KeyframeAnimationOptions; animation: Record<string, unknown> }[] = [];
      Object.defineProperty(Element.prototype, 'animate', {
        configurable: true,
        value: (_keyframes: Keyframe[], options: KeyframeAnimationOptions) => {
          const animation: Record<string, unknown> = { currentTime: 0, state: 'running' };
          animation.pause = () => void (animation.state = 'paused');
          animation.play = () => void (animation.state = 'running');
          animation.cancel = () => void (animation.state = 'cancelled');
          made.push({ options, animation });
          return animation;
        },
      });
      vi.stubGlobal('matchMedia', () => ({
        matches: reduced,
        addEventListener: () => {},
        removeEventListener: () => {},
      }));
      return made;
    }

    it('steps on the background clock, and stops with the line', () => {
      const made = install(false);
      const { unmount } = render(<Sparkline data={[1, 3]} />);
      expect(made).toHaveLength(1);
      expect(made[0]!.options).toMatchObject({
        duration: 2000,
        easing: 'steps(5, end)',
        iterations: Infinity,
      });
      expect(made[0]!.animation.state).toBe('running');
      unmount();
      expect(made[0]!.animation.state).toBe('cancelled');
    });

    it('rests at its start while the user asks for reduced motion, and is absent without a chevron', () => {
      const made = install(true);
      render(<Sparkline data={[1, 3]} />);
      expect(made[0]!.animation).toMatchObject({ state: 'paused', currentTime: 0 });
      render(<Sparkline data={[4]} />);
      expect(made).toHaveLength(1);
    });
  });
});
