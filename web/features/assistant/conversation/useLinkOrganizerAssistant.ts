import {
  useCallback,
  useEffect,
  useMemo,
  useRef,
  useState,
  useSyncExternalStore,
  type RefObject,
} from 'react';
import { useNavigate } from 'react-router';
import { useAppDispatch, useAppSelector } from '../../../data/hooks';
import { selectCurrentUser } from '../../../data/users/userSlice';
import { clearMemory } from '../../../data/memory/memorySlice';
import type { Space } from '../../../data/records';
import { clearAllAnalyses } from '../../../data/resources/resourceSlice';
import { selectCurrentSpace, selectSearchableSpaces } from '../../../data/spaces/spacesSlice';
import { spaceThunks } from '../../../data/spaces/spaceThunks';
import { intentClassifier, matchCommand, panelCommand } from './commands';
import { makeConversationContext, type ConversationWorld } from './conversationContext';
import {
  checkOfferMoves,
  createConversationStore,
  greetingMessage,
  makeMessage,
  needsCommand,
  openingAction,
  restartMoves,
  type Move,
} from './conversationMachine';
import { useConversationRunner } from './conversationRunner';
import type { AssistantMessage, ConversationContext, ValidatedLink } from './conversationTypes';
import {
  answer,
  saveValidatedLinks,
  selectSuggestedSpace,
  toggleMergeSelection,
} from './conversationOps';
import { runMoves } from './runMoves';
import { takesEvent, type UserEvent } from './userEvents';

export { greetingMessage, makeMessageId } from './conversationMachine';

export interface LinkOrganizerOptions {
  /** Called with the link URLs handed to a successful creation. */
  onDiscover: (urls: string[]) => void;
  /** The panel's close button calls it; without it the button goes home. */
  onClose?: () => void;
  isCreateSpaceMode?: boolean;
  isAddPlaylistMode?: boolean;
  currentSpaceId?: string;
}

const loadFailedText =
  "😔 I couldn't load your spaces, so I can't suggest any of them yet. Please try again.";
const tryAgainText = '🔄 Try again';

const isResetWord = (text: string) => ['reset', '/reset'].includes(text.toLowerCase());

/** The conversation's store, its runner and the context of its current round. */
function useConversationCore(latest: ConversationWorld) {
  const [store] = useState(() => createConversationStore());
  const runner = useConversationRunner();
  const world = useRef(latest);
  useEffect(() => {
    world.current = latest;
  });

  // One context per round, made when the round first needs it.
  const [currentContext] = useState(() => {
    let held: { round: number; ctx: ConversationContext } | undefined;
    const current = (): ConversationContext => {
      const round = runner.round();
      if (held?.round !== round)
        held = {
          round,
          ctx: makeConversationContext(runner, store, () => world.current, round, current),
        };
      return held.ctx;
    };
    return current;
  });
  return { store, runner, world, currentContext };
}

type ConversationCore = ReturnType<typeof useConversationCore>;

/**
 * The searchable spaces, on mount and for every new signed-in user, and the
 * opening, once: as soon as there are searchable spaces, or the requested
 * space has been loaded. Without its spaces the assistant has nothing to
 * open with: it says so and offers to try again (every try that fails says
 * so).
 */
function useOpening(
  { store, currentContext }: ConversationCore,
  {
    userId,
    startReady,
    targetSpace,
    isAddPlaylistMode,
    isCreateSpaceMode,
  }: {
    userId: string | undefined;
    startReady: boolean;
    targetSpace: Space | undefined;
    isAddPlaylistMode: boolean;
    isCreateSpaceMode: boolean;
  },
) {
  const dispatch = useAppDispatch();
  // Notices that the spaces could not be loaded, by message id: their button loads them again.
  const [loadNotices] = useState(() => new Set<string>());
  const loadSpaces = useCallback(
    (forUser: string) => {
      dispatch(spaceThunks.getAllSearchableSpaces({ userId: forUser, viewMode: 'search' }))
        .unwrap()
        .catch(() => {
          if (store.get().started) return;
          const notice = makeMessage('bot', loadFailedText, {
            showButton: true,
            buttonText: tryAgainText,
          });
          loadNotices.add(notice.id);
          store.dispatch({ type: 'say', message: notice });
        });
    },
    [dispatch, loadNotices, store],
  );

  useEffect(() => {
    if (userId) loadSpaces(userId);
  }, [loadSpaces, userId]);

  useEffect(() => {
    if (store.get().started || !startReady) return;
    const said = store.get().messages.filter((message) => !loadNotices.has(message.id));
    if (said.length > 0) {
      // The user began before there was anything to open with (a user
      // without spaces): the conversation goes on as it stands.
      store.dispatch({ type: 'started' });
      return;
    }
    currentContext().schedule(0, () => {
      dispatch(clearAllAnalyses());
      dispatch(clearMemory());
    });
    store.dispatch(openingAction(targetSpace, { isAddPlaylistMode, isCreateSpaceMode }));
  }, [
    startReady,
    loadNotices,
    targetSpace,
    isAddPlaylistMode,
    isCreateSpaceMode,
    currentContext,
    dispatch,
    store,
  ]);

  return { loadNotices, loadSpaces };
}

/**
 * What the panel's controls call; stable for the panel's whole life. Each
 * user event is first put to `takesEvent`: one the conversation does not take
 * now does nothing, and begins no turn.
 */
function useConversationActions(
  { store, runner, world, currentContext }: ConversationCore,
  { loadNotices, loadSpaces }: ReturnType<typeof useOpening>,
  inputRef: RefObject<HTMLTextAreaElement | null>,
) {
  const dispatch = useAppDispatch();
  const navigate = useNavigate();
  // Playlist offers of free-chat replies, by the id of the offering message.
  const [playlistOffers] = useState(() => new Map<string, string>());

  const takes = useCallback((event: UserEvent) => takesEvent(store.get(), event), [store]);

  const changeDraft = useCallback(
    (text: string) => store.dispatch({ type: 'draft', draft: text }),
    [store],
  );
  const appendUserMessage = useCallback(
    (text: string) => store.dispatch({ type: 'say', message: makeMessage('user', text) }),
    [store],
  );

  const reset = useCallback(() => {
    runner.nextRound();
    playlistOffers.clear();
    store.dispatch({ type: 'reset', greeting: greetingMessage(world.current.isCreateSpaceMode) });
  }, [runner, playlistOffers, store, world]);

  const run = useCallback(
    (ctx: ConversationContext, moves: readonly Move[], turn: number) =>
      runMoves(
        ctx,
        moves,
        {
          ctx,
          store,
          dispatch,
          offers: playlistOffers,
          isShown: () => runner.isCurrent(runner.round()),
        },
        turn,
      ),
    [dispatch, playlistOffers, runner, store],
  );

  /** An input or a click begins a new turn: what earlier turns still bring back is stale. */
  const beginTurn = useCallback(() => {
    store.dispatch({ type: 'turn' });
    return store.get().turn;
  }, [store]);

  const submitInput = useCallback(
    async (commandText?: string) => {
      const fromDraft = commandText === undefined;
      const { draft } = store.get();
      if (fromDraft && !draft.trim()) return;
      const text = (fromDraft ? draft : commandText).trim();
      if (!takes(isResetWord(text) ? 'reset' : 'input')) return;
      if (fromDraft) {
        changeDraft('');
        if (inputRef.current) inputRef.current.style.height = '';
      }
      appendUserMessage(text);
      if (isResetWord(text)) {
        reset();
        return;
      }
      const ctx = currentContext();
      const turn = beginTurn();
      const arrivedIn = store.get().state;
      // The panel's own commands are read in every state; the rest of the
      // command table only where the state reads commands.
      const command = needsCommand(arrivedIn)
        ? await matchCommand(text, intentClassifier(dispatch))
        : panelCommand(text);
      await run(
        ctx,
        answer(ctx, { kind: 'classified', input: { text, command, arrivedIn } }, turn),
        turn,
      );
    },
    [
      appendUserMessage,
      beginTurn,
      changeDraft,
      currentContext,
      dispatch,
      inputRef,
      reset,
      run,
      store,
      takes,
    ],
  );

  const restartAsNewSpace = useCallback(
    (name?: string) => {
      if (!takes('input')) return;
      void run(currentContext(), restartMoves(store.get(), name), beginTurn());
    },
    [beginTurn, currentContext, run, store, takes],
  );

  /**
   * A message's button. A playlist that a free-chat reply offered is checked
   * when the user asks for it, and never saved without a further step; any
   * other button submits its command.
   */
  const pressMessageButton = useCallback(
    async (offer: AssistantMessage) => {
      if (loadNotices.has(offer.id)) {
        const { userId: forUser } = world.current;
        if (forUser && !store.get().started) loadSpaces(forUser);
        return;
      }
      const playlist = playlistOffers.get(offer.id);
      if (playlist === undefined) {
        if (offer.buttonCommand !== undefined) await submitInput(offer.buttonCommand);
        return;
      }
      if (!takes('offer')) return;
      appendUserMessage(offer.buttonText ?? playlist);
      await run(currentContext(), checkOfferMoves(playlist), beginTurn());
    },
    [
      appendUserMessage,
      beginTurn,
      currentContext,
      loadNotices,
      loadSpaces,
      playlistOffers,
      run,
      store,
      submitInput,
      takes,
      world,
    ],
  );

  const pickSuggestedSpace = useCallback(
    async (space: Space) => {
      if (takes('pick')) await selectSuggestedSpace(currentContext(), space, beginTurn());
    },
    [beginTurn, currentContext, takes],
  );
  const toggleMergeSpace = useCallback(
    (space: Space) => {
      if (takes('toggle')) toggleMergeSelection(currentContext(), space, beginTurn());
    },
    [beginTurn, currentContext, takes],
  );
  const quickSave = useCallback(
    async (links: ValidatedLink[] = store.get().validatedLinks) => {
      if (takes('quick_save'))
        await saveValidatedLinks(currentContext(), links, { turn: beginTurn() });
    },
    [beginTurn, currentContext, store, takes],
  );

  const close = useCallback(() => {
    const { onClose } = world.current;
    if (onClose) onClose();
    else void navigate('/');
  }, [navigate, world]);

  return useMemo(
    () => ({
      setDraft: changeDraft,
      submitInput,
      pressMessageButton,
      pickSuggestedSpace,
      toggleMergeSpace,
      quickSave,
      restartAsNewSpace,
      close,
    }),
    [
      changeDraft,
      submitInput,
      pressMessageButton,
      pickSuggestedSpace,
      toggleMergeSpace,
      quickSave,
      restartAsNewSpace,
      close,
    ],
  );
}

/**
 * The conversation of the link-organizer assistant. Its state lives in one
 * reducer (conversationMachine), which also holds the table of what each
 * state does with an input; this hook looks up commands, runs the effects
 * the table names and hands the link and space operations their context.
 * Each reset starts a new round: what the operations of an earlier round (or
 * of an unmounted panel) still deliver changes nothing, and their pending
 * timers are cancelled; only an automatic save that was already promised,
 * the outcome of a write, and the opening of a space just created or
 * merged, go ahead.
 */
export function useLinkOrganizerAssistant({
  onDiscover,
  onClose,
  isCreateSpaceMode = false,
  isAddPlaylistMode = false,
  currentSpaceId,
}: LinkOrganizerOptions) {
  const dispatch = useAppDispatch();
  const navigate = useNavigate();
  const userId = useAppSelector(selectCurrentUser)?.id;
  const searchableSpaces = useAppSelector(selectSearchableSpaces);
  const currentSpace = useAppSelector(selectCurrentSpace);

  const targetSpace: Space | undefined = isCreateSpaceMode
    ? currentSpaceId !== undefined && currentSpace?.id === currentSpaceId
      ? currentSpace
      : undefined
    : (currentSpace ?? undefined);

  const core = useConversationCore({
    dispatch,
    navigate: (path) => void navigate(path),
    userId,
    searchableSpaces,
    targetSpace,
    isAddPlaylistMode,
    isCreateSpaceMode,
    onDiscover,
    onClose,
  });
  const conversation = useSyncExternalStore(core.store.subscribe, core.store.get);
  const inputRef = useRef<HTMLTextAreaElement | null>(null);

  const opening = useOpening(core, {
    userId,
    startReady:
      searchableSpaces.length > 0 ||
      (currentSpaceId !== undefined && targetSpace?.id === currentSpaceId),
    targetSpace,
    isAddPlaylistMode,
    isCreateSpaceMode,
  });
  const actions = useConversationActions(core, opening, inputRef);

  return { ...conversation, inputRef, actions };
}

export type LinkOrganizerConversation = ReturnType<typeof useLinkOrganizerAssistant>;
export type LinkOrganizerActions = LinkOrganizerConversation['actions'];
