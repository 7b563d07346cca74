import { describe, expect, it } from 'vitest';
import {
  createRow,
  localMatches,
  searchBoxOptions,
  serverHitsToOptions,
  spaceToOption,
  type SpaceSearchOption,
} from './searchOptions';

const option = (id: string, label: string): SpaceSearchOption => ({ id, label, type: 'space' });

describe('search rows', () => {
  it('names a space without a title "Untitled Space"', () => {
    expect(spaceToOption({ id: 's1', title: '' })).toEqual({
      id: 's1',
      label: 'Untitled Space',
      type: 'space',
    });
  });

  it.each([
    ['rust', ['s1', 's3']],
    ['RUST', ['s1', 's3']],
    ['ust b', ['s1']],
    [' rust', []],
    ['', []],
  ])('matches %j locally against labels, ignoring case but not spaces', (text, ids) => {
    const spaces = [option('s1', 'Rust Book'), option('s2', 'Go'), option('s3', 'rusty')];
    expect(localMatches(spaces, text).map((entry) => entry.id)).toEqual(ids);
  });

  it('keeps a duplicated hit once, in the first place, with the later hit', () => {
    const options = serverHitsToOptions(
      [
        { id: 'a', title: 'First A' },
        { id: 'b', title: '' },
        { id: 'a', title: 'Second A', spaceType: 'resource', spaceId: 'sp' },
      ],
      [],
    );
    expect(options).toEqual([
      { id: 'a', label: 'Second A', type: 'resource', spaceId: 'sp' },
      { id: 'b', label: 'Untitled Space', type: 'space' },
    ]);
  });

  it('drops hits that are already local matches, so each space shows once at its local place', () => {
    const local = [option('s1', 'Rust Book')];
    const server = serverHitsToOptions(
      [
        { id: 's1', title: 'Rust Book' },
        { id: 's9', title: 'Systems' },
      ],
      local,
    );
    expect(searchBoxOptions('rus', local, server).map((entry) => entry.id)).toEqual(['s1', 's9']);
  });

  it('gives the box nothing without a search text', () => {
    expect(searchBoxOptions('', [option('s1', 'x')], [option('s2', 'y')])).toEqual([]);
  });

  it('labels the create row with the typed text in quotation marks', () => {
    expect(createRow('Jazz')).toEqual({
      id: 'create-new',
      type: 'create_space',
      searchQuery: 'Jazz',
      label: 'Create New Space: "Jazz "',
    });
  });
});
