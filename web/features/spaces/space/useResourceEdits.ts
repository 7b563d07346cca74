import { useState, type RefObject } from 'react';
import toast from 'react-hot-toast';
import { useAppDispatch, useAppSelector } from '../../../data/hooks';
import { setCurrentResource } from '../../../data/resources/resourceSlice';
import { resourceThunks } from '../../../data/resources/resourceThunks';
import { spaceThunks } from '../../../data/spaces/spaceThunks';

/** The header's editor of the open resource's title. */
export interface ResourceTitleEdit {
  /** Whether the viewer may rename the resource. */
  canEdit: boolean;
  isEditing: boolean;
  value: string;
  onChange: (text: string) => void;
  onStart: () => void;
  onSave: () => void;
  onCancel: () => void;
}

/**
 * The title editor of the current resource: it follows the resource's title
 * while closed; a save sends the trimmed text unless it is unchanged.
 */
export function useResourceTitleEdit(
  canEdit: boolean,
  mounted: RefObject<boolean>,
): ResourceTitleEdit {
  const dispatch = useAppDispatch();
  const currentResource = useAppSelector((state) => state.resources.currentResource);
  const currentTitle = currentResource?.title ?? '';
  const [isEditing, setIsEditing] = useState(false);
  const [value, setValue] = useState(currentTitle);
  const [followedTitle, setFollowedTitle] = useState(currentTitle);
  if (!isEditing && followedTitle !== currentTitle) {
    setFollowedTitle(currentTitle);
    setValue(currentTitle);
  }

  const onSave = async () => {
    const text = value.trim();
    const resource = currentResource;
    if (!resource?.id || text === (resource.title ?? '')) {
      setIsEditing(false);
      return;
    }
    try {
      const updated = await dispatch(
        resourceThunks.updateResource({ resourceId: resource.id, updates: { title: text } }),
      ).unwrap();
      dispatch(setCurrentResource(updated));
      toast.success('Title updated');
    } catch {
      toast.error('Failed to update title');
    }
    if (mounted.current) setIsEditing(false);
  };

  return {
    canEdit,
    isEditing,
    value,
    onChange: setValue,
    onStart: () => setIsEditing(true),
    onSave: () => void onSave(),
    onCancel: () => {
      setValue(currentTitle);
      setIsEditing(false);
    },
  };
}

/**
 * Deletes a resource of the space (the current one unless named), then
 * reads the space again; deleting the open resource goes to the gallery.
 */
export function useDeleteResource(
  spaceId: string,
  goToSpace: () => void,
  mounted: RefObject<boolean>,
) {
  const dispatch = useAppDispatch();
  const currentId = useAppSelector((state) => state.resources.currentResource?.id);
  return async (id?: string) => {
    const target = id ?? currentId;
    if (!target || !spaceId) return;
    try {
      await dispatch(resourceThunks.deleteResource(target)).unwrap();
      toast.success('Resource deleted');
      await dispatch(spaceThunks.getSpaceById({ spaceId })).unwrap();
      if (target === currentId && mounted.current) goToSpace();
    } catch {
      toast.error('Failed to delete resource');
    }
  };
}
