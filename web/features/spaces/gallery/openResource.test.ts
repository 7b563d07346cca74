import { describe, expect, it } from 'vitest';
import type { Resource } from '../../../data/records';
import { openResource } from './openResource';

const resource: Resource = {
  id: 'r1',
  title: 'One',
  link: 'https://example.test/1',
  resourceType: 'webpage',
};

function recorder() {
  const calls: string[] = [];
  return {
    calls,
    context: (selectMode: boolean) => ({
      selectMode,
      onResourceSelect: (id: string) => calls.push(`select ${id}`),
      setSelectedLink: (link: string) => calls.push(`link ${link}`),
      setViewType: (view: string) => calls.push(`view ${view}`),
      dispatch: (action: { type: string; payload?: unknown }) => {
        const payload = action.payload as Resource | undefined;
        calls.push(payload ? `${action.type} ${payload.id}` : action.type);
      },
    }),
  };
}

describe('openResource', () => {
  it('tells the page, resets the store in order, then switches to the mind map', () => {
    const { calls, context } = recorder();
    openResource(resource, context(false));
    expect(calls).toEqual([
      'select r1',
      'link https://example.test/1',
      'resource/clearAllAnalyses',
      'memory/clearMemory',
      'resource/setCurrentResource r1',
      'view mindmap',
    ]);
  });

  it('does nothing in select mode', () => {
    const { calls, context } = recorder();
    openResource(resource, context(true));
    expect(calls).toEqual([]);
  });

  it('works without onResourceSelect and sends an empty link for a missing one', () => {
    const { calls, context } = recorder();
    const { onResourceSelect: _, ...rest } = context(false);
    openResource({ ...resource, link: undefined as unknown as string }, rest);
    expect(calls[0]).toBe('link ');
  });
});
