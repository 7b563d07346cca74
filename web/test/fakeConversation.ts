import { createAppStore, type AppStore } from '../app/store';
import type { Space } from '../data/records';
import type {
  AssistantMessage,
  ConversationContext,
  ConversationSnapshot,
} from '../features/assistant/conversation/conversationTypes';

export interface FakeConversationOptions {
  snapshot?: Partial<ConversationSnapshot>;
  userId?: string;
  searchableSpaces?: Space[];
  targetSpace?: Space;
  isAddPlaylistMode?: boolean;
  withoutOnClose?: boolean;
  store?: AppStore;
}

/**
 * A conversation owner for the assistant's operations: it keeps the state
 * in `snapshot`, records messages, toasts, navigations and discoveries, runs
 * scheduled work on (fake-able) timers and, on `end()`, stops being current
 * and cancels what is scheduled, as the real owner does on reset and unmount.
 */
export function fakeConversation(options: FakeConversationOptions = {}) {
  const store = options.store ?? createAppStore();
  const snapshot: ConversationSnapshot = {
    state: 'chatting',
    spaceName: '',
    validatedLinks: [],
    pickedSpace: undefined,
    mergeSelection: [],
    processing: false,
    autoSaving: false,
    turn: 0,
    ...options.snapshot,
  };
  const record = {
    snapshot,
    store,
    messages: [] as { content: string; extra?: Partial<AssistantMessage> }[],
    /** Every state the conversation passed through, in order. */
    states: [] as string[],
    navigations: [] as string[],
    successToasts: [] as string[],
    errorToasts: [] as string[],
    /** Toasts shown whatever became of the panel, as "tone: text". */
    announced: [] as string[],
    discovered: [] as string[][],
    closed: 0,
    /** The delay of every run scheduled so far. */
    scheduled: [] as number[],
    current: true,
    texts: () => record.messages.map((message) => message.content),
    end: () => {
      record.current = false;
      for (const timer of timers) clearTimeout(timer);
      timers.clear();
    },
  };
  const timers = new Set<ReturnType<typeof setTimeout>>();
  const ctx: ConversationContext = {
    read: () => ({ ...snapshot }),
    update: (patch) => {
      Object.assign(snapshot, patch);
      if (patch.state) record.states.push(patch.state);
    },
    addBotMessage: (content, extra) => record.messages.push({ content, extra }),
    dispatch: store.dispatch,
    navigate: (path) => record.navigations.push(path),
    toastSuccess: (text) => record.successToasts.push(text),
    toastError: (text) => record.errorToasts.push(text),
    schedule: (ms, run) => {
      record.scheduled.push(ms);
      const timer = setTimeout(() => {
        timers.delete(timer);
        run();
      }, ms);
      timers.add(timer);
    },
    scheduleBeyondReset: (ms, run) => ctx.schedule(ms, () => run(ctx)),
    isCurrent: () => record.current,
    present: () => (record.current ? ctx : undefined),
    announce: (tone, text) => record.announced.push(`${tone}: ${text}`),
    userId: 'userId' in options ? options.userId : 'user-1',
    searchableSpaces: () => options.searchableSpaces ?? [],
    targetSpace: () => options.targetSpace,
    isAddPlaylistMode: options.isAddPlaylistMode ?? false,
    onDiscover: (urls) => record.discovered.push(urls),
    onClose: options.withoutOnClose
      ? undefined
      : () => {
          record.closed += 1;
        },
  };
  return Object.assign(record, { ctx });
}
