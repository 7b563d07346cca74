import toast from 'react-hot-toast';
import type { AppDispatch } from '../../../app/store';
import type { Space } from '../../../data/records';
import { makeMessage, snapshotOf, type ConversationStore } from './conversationMachine';
import type { ConversationRunner } from './conversationRunner';
import type { ConversationContext } from './conversationTypes';

/** What the context reads from the component: always its latest values. */
export interface ConversationWorld {
  dispatch: AppDispatch;
  navigate: (path: string) => void;
  userId: string | undefined;
  searchableSpaces: Space[];
  targetSpace: Space | undefined;
  isAddPlaylistMode: boolean;
  isCreateSpaceMode: boolean;
  onDiscover: (urls: string[]) => void;
  onClose: (() => void) | undefined;
}

/**
 * The context that the link and space operations of one round work
 * through: once the round is over (reset, unmount) what they still deliver
 * changes nothing, except a save that was promised to the user, the
 * outcome of a write (told through the context of the conversation as it is
 * then) and the opening of a space just created or merged.
 */
export function makeConversationContext(
  runner: ConversationRunner,
  store: ConversationStore,
  world: () => ConversationWorld,
  ofRound: number,
  currentContext: () => ConversationContext,
): ConversationContext {
  const isCurrent = () => runner.isCurrent(ofRound);
  return {
    read: () => snapshotOf(store.get()),
    update(patch) {
      if (isCurrent()) store.dispatch({ type: 'set', patch });
    },
    addBotMessage(content, extra) {
      if (isCurrent()) store.dispatch({ type: 'say', message: makeMessage('bot', content, extra) });
    },
    dispatch: world().dispatch,
    navigate(path) {
      if (isCurrent()) world().navigate(path);
    },
    toastSuccess(text) {
      if (isCurrent()) toast.success(text);
    },
    toastError(text) {
      if (isCurrent()) toast.error(text);
    },
    schedule(ms, run) {
      runner.later(ms, run, { ofRound });
    },
    scheduleBeyondReset(ms, run) {
      runner.later(ms, () => run(currentContext()), { ofRound, beyondRound: true });
    },
    isCurrent,
    present() {
      const now = currentContext();
      return now.isCurrent() ? now : undefined;
    },
    announce(tone, text) {
      if (tone === 'success') toast.success(text);
      else toast.error(text);
    },
    get userId() {
      return world().userId;
    },
    searchableSpaces: () => world().searchableSpaces,
    targetSpace: () => world().targetSpace,
    get isAddPlaylistMode() {
      return world().isAddPlaylistMode;
    },
    onDiscover(urls) {
      if (isCurrent()) world().onDiscover(urls);
    },
    get onClose() {
      const close = world().onClose;
      return close ? () => close() : undefined;
    },
  };
}
