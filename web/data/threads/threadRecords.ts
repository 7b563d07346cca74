/** The author of a comment as the back end names them. */
export interface CommentUser {
  id: string;
  name?: string;
}

/** One comment of a thread; its text is plain and may hold line breaks. */
export interface Comment {
  id: string;
  comment: string;
  createdAt?: string;
  user?: CommentUser;
  [key: string]: unknown;
}

/** One emoji reaction of a user on a comment. */
export interface Reaction {
  id: string;
  /** The emoji itself, as the picker's native form gives it. */
  emoji: string;
  userId: string;
  [key: string]: unknown;
}

/**
 * A comment thread on a resource's analysis, pinned to a point of its mind
 * map; a thread at 0, 0 has no pin.
 */
export interface Thread {
  id: string;
  resource?: string | { id: string; [key: string]: unknown };
  positionX: number;
  positionY: number;
  comments?: Comment[];
  createdBy?: string;
  [key: string]: unknown;
}

/** The id of the resource a thread belongs to, whichever form the back end used. */
export function threadResourceId(thread: Pick<Thread, 'resource'>): string | undefined {
  const { resource } = thread;
  return typeof resource === 'string' ? resource : resource?.id;
}

/** True when a thread has a place on the map (its coordinates are not both 0). */
export function hasMapPlace(thread: Pick<Thread, 'positionX' | 'positionY'>): boolean {
  const x = Number(thread.positionX) || 0;
  const y = Number(thread.positionY) || 0;
  return x !== 0 || y !== 0;
}
