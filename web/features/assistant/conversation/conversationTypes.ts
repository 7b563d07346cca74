import type { AppDispatch } from '../../../app/store';
import type { ResourceType, Space } from '../../../data/records';

/** The command words; the intent classifier's answers are compared with these values. */
export const AssistantCommand = {
  CREATE_NEW_SPACE: 'create new space',
  SEARCH_SPACE: 'search space',
  ADD_TO_SPACE: 'add to space',
  RENAME_SPACE: 'rename space',
  DELETE_SPACE: 'delete space',
  MERGE_SPACES: 'merge spaces',
  SELECT_SPACE: 'select space',
  CONFIRM_MERGE: 'confirm merge',
  CANCEL_MERGE: 'cancel merge',
  CANCEL: 'cancel',
  HELP: 'help',
  EXIT: 'exit',
  RESET: 'reset',
} as const;
export type AssistantCommand = (typeof AssistantCommand)[keyof typeof AssistantCommand];

export const assistantCommandWords: readonly AssistantCommand[] = Object.values(AssistantCommand);

export type AssistantState =
  | 'greeting'
  | 'chatting'
  | 'waiting_title'
  | 'showing_suggestions'
  | 'waiting_links'
  | 'processing_links'
  | 'ready_to_create'
  | 'ready_to_save'
  | 'adding_to_existing'
  | 'saving'
  | 'selecting_spaces_to_merge'
  | 'confirming_merge'
  | 'merging_spaces';

/** The check result of one link. */
export interface LinkStatus {
  isValid: boolean;
  /** Always false once the check is done. */
  isChecking: boolean;
  isAccessible?: boolean;
  message?: string;
  isDuplicate?: boolean;
}

/** The YouTube playlist that a link belongs to. */
export interface PlaylistContext {
  playlistId: string;
  playlistUrl: string;
}

/** A link that passed its check (or a link already saved in a space). */
export interface ValidatedLink {
  url: string;
  title: string;
  status: LinkStatus;
  contentType: ResourceType;
  /** The host name without its first "www.", or "unknown". */
  domain: string;
  playlistContext?: PlaylistContext;
}

/** One entry of the conversation. */
export interface AssistantMessage {
  id: string;
  /** A fixed text of the assistant, the user's input, or a free-chat reply. */
  type: 'bot' | 'user' | 'ai';
  content: string;
  timestamp: Date;
  isStreaming?: boolean;
  showTextInput?: boolean;
  textInputLabel?: string;
  textInputPlaceholder?: string;
  /** Put in front of the inline input's text (with a blank) when it is submitted. */
  textInputCommand?: string;
  showButton?: boolean;
  buttonText?: string;
  buttonCommand?: string;
  /** Spaces offered as save targets. */
  suggestedSpaces?: Space[];
  /** Spaces offered for merging. */
  availableSpaces?: Space[];
  /** Links shown with their check result. */
  validatedLinks?: ValidatedLink[];
  /** The message announces a link check; a progress line shows while it runs. */
  processingLinks?: boolean;
}

/** The part of the conversation state that the operations read and change. */
export interface ConversationSnapshot {
  state: AssistantState;
  spaceName: string;
  validatedLinks: ValidatedLink[];
  pickedSpace: Space | undefined;
  mergeSelection: Space[];
  processing: boolean;
  autoSaving: boolean;
  /** Links of a save that failed: the next save sends them again. */
  unsavedLinks?: ValidatedLink[];
  /**
   * Links of a message whose search offered spaces to pick from: they wait,
   * unchecked, for the target the user picks.
   */
  pickLinks?: string[];
  /** The links of the check under way, while `processing`. */
  checkingLinks?: string[];
  /**
   * The turn the conversation is in: every input and every click begins a
   * new one, and an answer to an earlier turn changes nothing.
   */
  turn: number;
}

/**
 * What an operation may use: the back end and what the store holds, never
 * the conversation itself (it hands back an outcome instead).
 */
export interface OperationServices {
  dispatch: AppDispatch;
  userId: string | undefined;
  searchableSpaces(): Space[];
  isAddPlaylistMode: boolean;
  /** False after unmount or reset: an operation may stop early. */
  isCurrent(): boolean;
}

/** What the conversation's owner hands to the runner of moves. */
export interface ConversationContext extends OperationServices {
  /** Always the latest values. */
  read(): ConversationSnapshot;
  update(patch: Partial<ConversationSnapshot>): void;
  addBotMessage(content: string, extra?: Partial<AssistantMessage>): void;
  dispatch: AppDispatch;
  navigate(path: string): void;
  toastSuccess(text: string): void;
  toastError(text: string): void;
  /** Runs later; the owner cancels every pending run on reset and on unmount. */
  schedule(ms: number, run: () => void): void;
  /**
   * Runs later even when the conversation is reset meanwhile (not after
   * unmount), with the context of the conversation as it is then.
   */
  scheduleBeyondReset(ms: number, run: (now: ConversationContext) => void): void;
  /** False after unmount or reset: late answers change nothing. */
  isCurrent(): boolean;
  /**
   * The context of the conversation as it is now (after a reset, the new
   * one's), or none once the panel has gone: where a write that ends is told.
   */
  present(): ConversationContext | undefined;
  /** A toast shown whatever became of the panel. */
  announce(tone: 'success' | 'error', text: string): void;
  userId: string | undefined;
  searchableSpaces(): Space[];
  targetSpace(): Space | undefined;
  isAddPlaylistMode: boolean;
  onDiscover(urls: string[]): void;
  onClose: (() => void) | undefined;
}
