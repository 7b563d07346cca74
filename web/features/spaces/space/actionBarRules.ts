import type { ViewType } from '../../../data/analysis/views';

export interface ActionBarSituation {
  viewType: ViewType;
  isOwner: boolean;
  isPublic: boolean;
  /** A resource is open (the current resource has an id). */
  hasResource: boolean;
}

/** Which controls the action bar offers. */
export interface ActionBarControls {
  /** The compact form over the gallery: Share and Edit only. */
  toolbar: boolean;
  share: boolean;
  edit: boolean;
  copy: boolean;
  download: boolean;
  clone: boolean;
  settings: boolean;
  inviteAvatar: boolean;
}

/**
 * Who sees what: the owner's controls (sharing, editing, downloads, settings)
 * only to the owner and never on the public page; copying once a resource is
 * open and cloning to every viewer.
 */
export function actionBarControls({
  viewType,
  isOwner,
  isPublic,
  hasResource,
}: ActionBarSituation): ActionBarControls {
  const manages = isOwner && !isPublic;
  const toolbar = viewType === 'resource' && !hasResource;
  if (toolbar) {
    return {
      toolbar,
      share: manages,
      edit: manages,
      copy: false,
      download: false,
      clone: false,
      settings: false,
      inviteAvatar: false,
    };
  }
  return {
    toolbar,
    share: false,
    edit: false,
    copy: hasResource,
    download: hasResource && manages,
    clone: true,
    settings: manages,
    inviteAvatar: manages,
  };
}

/** One or more characters other than blanks and "@", "@", the same, ".", the same; nothing else. */
export function isInviteAddress(text: string): boolean {
  return /^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(text);
}

/** The first character of a text in upper case; the empty text for none. */
export function firstLetter(text: string | undefined | null): string {
  return (text ?? '').charAt(0).toUpperCase();
}
