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
    }),
  };
}

describe('openResource', () => {
  // The analysis state is reset by the page when the address names the resource.
  it('tells the page the resource and its link, then switches to the mind map', () => {
    const { calls, context } = recorder();
    openResource(resource, context(false));
    expect(calls).toEqual(['select r1', 'link https://example.test/1', 'view mindmap']);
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
