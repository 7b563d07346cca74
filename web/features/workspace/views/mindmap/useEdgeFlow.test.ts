import { describe, expect, it } from 'vitest';
import { edgeFlow, type EdgeFlow } from './useEdgeFlow';
import type { MotionPace } from '../../../../shared/motion/motion';

describe('the map edges’ flow', () => {
  it.each<[MotionPace, boolean, EdgeFlow]>([
    ['display', false, 'flowing'],
    ['display', true, 'still'],
    ['steps', false, 'still'],
    ['steps', true, 'still'],
  ])('at the %s pace, held %s: %s', (pace, held, flow) => {
    expect(edgeFlow({ pace, held })).toBe(flow);
  });
});
