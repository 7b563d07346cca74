import type { Node } from '@xyflow/react';
import { describe, expect, it, vi } from 'vitest';
import type { Thread } from '../../../../data/threads/threadRecords';
import { formatCommentAge } from './formatCommentAge';
import { mergePins, type PinOperations } from './pins';

const operations: PinOperations = {
  onDelete: vi.fn(),
  onAddComment: vi.fn(),
  onEditComment: vi.fn(),
  onDeleteComment: vi.fn(),
};
const thread = (id: string, x: unknown, y: unknown): Thread =>
  ({ id, positionX: x, positionY: y, comments: [] }) as unknown as Thread;
const mapNode = (id: string): Node => ({ id, position: { x: 1, y: 2 }, data: {} });
const summary = (nodes: Node[]) => nodes.map((node) => [node.id, node.position.x, node.position.y]);

describe('mergePins', () => {
  it('lays the pins after the map nodes, one per placed thread, at their coordinates', () => {
    const nodes = mergePins(
      [mapNode('branch-0'), mapNode('branch-1')],
      [
        thread('t1', 10, 20),
        thread('t0', 0, 0),
        thread('tx', 'a', null),
        thread('t1', 5, 5),
        thread('t2', 0, -3),
      ],
      operations,
    );
    expect(summary(nodes)).toEqual([
      ['branch-0', 1, 2],
      ['branch-1', 1, 2],
      ['t1', 10, 20],
      ['t2', 0, -3],
    ]);
    expect(nodes[2]).toMatchObject({
      type: 'thread',
      data: { thread: { id: 't1' }, ...operations },
    });
  });

  it('keeps a pin where it was dragged and brings in the threads of a rebuilt map', () => {
    const dragged: Node = { id: 't1', type: 'thread', position: { x: 300, y: 400 }, data: {} };
    const rebuilt = mergePins(
      [mapNode('branch-0'), dragged, mapNode('branch-0-sub-0')],
      [thread('t1', 10, 20), thread('t3', 7, 8)],
      operations,
    );
    expect(summary(rebuilt)).toEqual([
      ['branch-0', 1, 2],
      ['branch-0-sub-0', 1, 2],
      ['t1', 300, 400],
      ['t3', 7, 8],
    ]);
  });

  it('drops the pin of a thread that left the list', () => {
    const old: Node = { id: 'gone', type: 'thread', position: { x: 3, y: 3 }, data: {} };
    expect(summary(mergePins([old], [thread('t1', 1, 1)], operations))).toEqual([['t1', 1, 1]]);
  });
});

describe('formatCommentAge', () => {
  const now = Date.parse('2026-03-01T12:00:00Z');
  const ago = (seconds: number) => new Date(now - seconds * 1000).toISOString();
  it.each([
    [30, '30s'],
    [89, '1m'],
    [90, '2m'],
    [59 * 60 + 30, '1h'],
    [5 * 3600, '5h'],
    [23 * 3600 + 30 * 60, '1d'],
    [2 * 86400, '2d'],
  ])('%i seconds old is %s', (seconds, text) => {
    expect(formatCommentAge(ago(seconds), now)).toBe(text);
  });

  it('reads a missing or unreadable time as now', () => {
    expect(formatCommentAge(undefined, now)).toBe('0s');
    expect(formatCommentAge('not a date', now)).toBe('0s');
  });
});
