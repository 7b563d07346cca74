import { useCallback, useMemo } from 'react';
import toast from 'react-hot-toast';
import { useNavigate } from 'react-router';
import { setSearchQuery, selectSearchableSpaces } from '../../../data/spaces/spacesSlice';
import { spaceThunks } from '../../../data/spaces/spaceThunks';
import { useAppDispatch, useAppSelector } from '../../../data/hooks';
import {
  localMatches,
  searchBoxOptions,
  spaceToOption,
  type SpaceSearchOption,
} from './searchOptions';
import { SpaceSearchBox } from './SpaceSearchBox';
import { spaceIcon } from './spaceIcon';
import { useSearchableSpaces } from './useSearchableSpaces';
import { useServerSpaceSearch } from './useServerSpaceSearch';

/** The search box's text and rows, the server search included. */
function useHeaderSearch(userId: string | undefined) {
  const text = useAppSelector((state) => state.spaces.searchQuery);
  useSearchableSpaces(userId);
  const searchable = useAppSelector(selectSearchableSpaces);
  const spaceOptions = useMemo(
    () => searchable.map((space) => ({ ...spaceToOption(space), icon: spaceIcon })),
    [searchable],
  );
  const local = useMemo(() => localMatches(spaceOptions, text), [spaceOptions, text]);
  const { results, isLoading } = useServerSpaceSearch(text, userId, local);
  const options = useMemo(() => searchBoxOptions(text, local, results), [text, local, results]);
  return { text, options, isLoading };
}

/** The header's space search: opens a chosen space or hit, or creates a space of the text. */
export function HeaderSearch({ userId }: { userId: string | undefined }) {
  const dispatch = useAppDispatch();
  const navigate = useNavigate();
  const { text, options, isLoading } = useHeaderSearch(userId);

  const onSearch = useCallback((value: string) => dispatch(setSearchQuery(value)), [dispatch]);

  const onSelectOption = async (option: SpaceSearchOption) => {
    dispatch(setSearchQuery(''));
    if (option.type === 'space') {
      navigate(`/open-space/${encodeURIComponent(option.id)}`);
    } else if (option.type === 'resource' && option.spaceId) {
      navigate(
        `/open-space/${encodeURIComponent(option.spaceId)}/${encodeURIComponent(option.id)}`,
      );
    } else if (option.type === 'create_space' && option.searchQuery && userId) {
      const title = option.searchQuery;
      try {
        const space = await dispatch(
          spaceThunks.createSpace({ userId, data: { title, description: '', resources: [] } }),
        ).unwrap();
        if (space?.id) {
          toast.success(`Created space "${title}"`);
          navigate(`/create-space?spaceId=${encodeURIComponent(space.id)}`);
        }
      } catch (reason) {
        toast.error(typeof reason === 'string' ? reason : 'Failed to create space');
      } finally {
        dispatch(setSearchQuery(''));
      }
    }
  };

  return (
    <SpaceSearchBox
      value={text}
      onSearch={onSearch}
      options={options}
      onSelectOption={(option) => void onSelectOption(option)}
      isLoading={isLoading}
    />
  );
}
