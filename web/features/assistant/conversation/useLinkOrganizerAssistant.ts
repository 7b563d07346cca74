import { useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore } from 'react';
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

/**
 * The conversation of the link-organizer assistant. Its state lives in one
 * reducer (conversationMachine), which also holds the table of what each
 * state does with an input; this hook looks up commands, runs the effects
 * the table names and hands the link and space operations their context.
 * Each reset starts a new round: what the operations of an earlier round (or
 * of an unmounted panel) still deliver changes nothing, and their pending
 * timers are cancelled; only an automatic save that was already promised,
 * and the opening of a space just created or merged, go ahead.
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

  const [store] = useState(() => createConversationStore());
  const conversation = useSyncExternalStore(store.subscribe, store.get);
  const runner = useConversationRunner();
  const inputRef = useRef<HTMLTextAreaElement | null>(null);
  // Playlist offers of free-chat replies, by the id of the offering message.
  const [playlistOffers] = useState(() => new Map<string, string>());

  // The latest values of what the context reads from the component.
  const latest: ConversationWorld = {
    dispatch,
    navigate: (path) => void navigate(path),
    userId,
    searchableSpaces,
    targetSpace,
    isAddPlaylistMode,
    isCreateSpaceMode,
    onDiscover,
    onClose,
  };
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

  // Notices that the spaces could not be loaded, by message id: their button loads them again.
  const [loadNotices] = useState(() => new Set<string>());
  const loadSpaces = useCallback(
    (forUser: string) => {
      dispatch(spaceThunks.getAllSearchableSpaces({ userId: forUser, viewMode: 'search' }))
        .unwrap()
        .catch(() => {
          // Without its spaces the assistant has nothing to open with: it
          // says so and offers to try again (every try that fails says so).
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

  // The searchable spaces, on mount and for every new signed-in user.
  useEffect(() => {
    if (userId) loadSpaces(userId);
  }, [loadSpaces, userId]);

  // The opening, once: as soon as there are searchable spaces, or the
  // requested space has been loaded.
  const startReady =
    searchableSpaces.length > 0 ||
    (currentSpaceId !== undefined && targetSpace?.id === currentSpaceId);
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
  }, [runner, playlistOffers, store]);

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

  /** Input refused: a link check or a free-chat reply is running. */
  const isBusy = useCallback(() => store.get().processing || store.get().streaming, [store]);

  const submitInput = useCallback(
    async (commandText?: string) => {
      const fromDraft = commandText === undefined;
      const { draft } = store.get();
      if ((fromDraft && !draft.trim()) || isBusy()) return;
      const text = (fromDraft ? draft : commandText).trim();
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
      isBusy,
      reset,
      run,
      store,
    ],
  );

  const restartAsNewSpace = useCallback(
    (name?: string) => void run(currentContext(), restartMoves(store.get(), name), beginTurn()),
    [beginTurn, currentContext, run, store],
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
      if (isBusy()) return;
      appendUserMessage(offer.buttonText ?? playlist);
      await run(currentContext(), checkOfferMoves(playlist), beginTurn());
    },
    [
      appendUserMessage,
      beginTurn,
      currentContext,
      isBusy,
      loadNotices,
      loadSpaces,
      playlistOffers,
      run,
      store,
      submitInput,
    ],
  );

  const pickSuggestedSpace = useCallback(
    (space: Space) => selectSuggestedSpace(currentContext(), space, beginTurn()),
    [beginTurn, currentContext],
  );
  const toggleMergeSpace = useCallback(
    (space: Space) => toggleMergeSelection(currentContext(), space, beginTurn()),
    [beginTurn, currentContext],
  );
  const quickSave = useCallback(
    (links: ValidatedLink[] = store.get().validatedLinks) =>
      saveValidatedLinks(currentContext(), links, { turn: beginTurn() }),
    [beginTurn, currentContext, store],
  );

  const close = useCallback(() => {
    if (onClose) onClose();
    else void navigate('/');
  }, [navigate, onClose]);

  // What the panel's controls call; stable for the panel's whole life.
  const actions = useMemo(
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

  return { ...conversation, inputRef, actions };
}

export type LinkOrganizerConversation = ReturnType<typeof useLinkOrganizerAssistant>;
export type LinkOrganizerActions = LinkOrganizerConversation['actions'];
