import { describe, expect, it, vi } from 'vitest';
import { deleteInTurn } from './deleteInTurn';

describe('deleteInTurn', () => {
  it('deletes in order and stops at the first failure without trying the rest', async () => {
    const deleteOne = vi.fn(async (id: string) => {
      if (id === 'b') throw new Error('refused');
    });
    expect(await deleteInTurn(['a', 'b', 'c'], deleteOne)).toEqual(['a']);
    expect(deleteOne.mock.calls.map(([id]) => id)).toEqual(['a', 'b']);
  });

  it('returns every id when all go', async () => {
    expect(await deleteInTurn(['a', 'b'], async () => {})).toEqual(['a', 'b']);
  });
});
